/*
 * Carries one import run through its states under one lock. A run goes from Claim, which stores
 * the request and takes a new generation, through Begin, which zeroes the counters, to End; a
 * counting pass goes from ClaimCount to Finish instead. RequestStop only raises a flag that the
 * run has to poll with StopRequested. NoteStopped must come before End or Finish, because both
 * clear that flag.
 */
#include "localfile/loadstate.h"

#include "platform/log/Quote.h"

namespace localfile {

using Exclusive = platform::WriterLock;
using Shared = platform::ReaderLock;

LoadProgress LoadState::Snapshot() const {
  Shared lock(PSRWMutex);
  return p_;
}

bool LoadState::Running() const {
  Shared lock(PSRWMutex);
  return p_.Running();
}

bool LoadState::StopRequested() const {
  Shared lock(PSRWMutex);
  return p_.IsStopProcess;
}

bool LoadState::Claim(int64_t reason, const std::string& root, const std::string& sub,
                      const LoadOptions& options, uint64_t* gen) {
  Exclusive lock(PSRWMutex);
  // Test and change share one exclusive hold, so of two callers at once only one gets the run.
  if (p_.Running()) return false;
  p_.TPState = kLoadStarted;
  p_.IsStopProcess = false;
  p_.StartReason = reason;
  p_.SrcRootPath = root;
  p_.SrcSubPath = sub;
  p_.Options = options;
  *gen = ++claimedGen_;
  return true;
}

void LoadState::Begin() {
  Exclusive lock(PSRWMutex);
  // IsStopProcess is left alone here: a stop requested between Claim and Begin still reaches the
  // run.
  p_.TPState = kLoadStarted;
  p_.TotalMediaFiles = p_.ProcMediaFiles = 0;
  p_.TotalImageFiles = p_.TotalVideoFiles = p_.TotalAudioFiles = 0;
  p_.TotalUnknownFiles = p_.ProcUnknownFiles = 0;
  p_.TotalDirs = 0;
  p_.FailedFiles = 0;
  p_.NewImageFiles = p_.NewVideoFiles = p_.NewAudioFiles = 0;
  p_.AlreadyCatalogued = p_.Duplicates = p_.MovedFiles = 0;
  p_.DatesMended = p_.PlacesAdded = 0;
  p_.SkippedEntries = 0;
  p_.SkippedPaths.clear();
  p_.FilesRead = p_.BytesRead = 0;
  p_.SkippedLinks = p_.SkippedFolders = p_.SpecialFiles = 0;
  p_.ThumbnailsNotMade = 0;
  p_.FirstThumbnailFailure.clear();
  p_.Stopped = false;
  p_.EndError.clear();
}

void LoadState::End() {
  Exclusive lock(PSRWMutex);
  p_.StartReason = 0;
  p_.TPState = kLoadFinished;
  p_.IsStopProcess = false;
}

bool LoadState::RequestStop(uint64_t* gen) {
  Exclusive lock(PSRWMutex);
  *gen = claimedGen_;
  // *gen is already set, so a caller told false can still pass it to ClearReasonOf.
  if (!p_.Running()) return false;
  p_.IsStopProcess = true;
  return true;
}

void LoadState::ClearReasonOf(uint64_t gen) {
  Exclusive lock(PSRWMutex);
  // If run 4 has ended and run 5 has been claimed, a call with 4 changes nothing.
  if (claimedGen_ == gen && !p_.Running()) p_.StartReason = 0;
}

bool LoadState::ClaimCount(std::string* root) {
  Exclusive lock(PSRWMutex);
  if (p_.Running()) return false;
  // claimedGen_ and StartReason stay as they were, so a counting pass does not pass for a newly
  // claimed run.
  p_.TPState = kLoadStarted;
  p_.IsStopProcess = false;
  *root = p_.SrcRootPath;
  return true;
}

void LoadState::Finish() {
  Exclusive lock(PSRWMutex);
  p_.TPState = kLoadFinished;
  p_.IsStopProcess = false;
}

void LoadState::Reset() {
  Exclusive lock(PSRWMutex);
  // claimedGen_ is not part of the record and keeps counting, so a generation handed out earlier
  // cannot match a later run.
  p_ = LoadProgress();
}

void LoadState::SetState(int64_t state) {
  Exclusive lock(PSRWMutex);
  p_.TPState = state;
}

void LoadState::Add(LoadCounter counter, int64_t n) {
  Exclusive lock(PSRWMutex);
  p_.*counter += n;
}

void LoadState::SetName(std::string LoadProgress::*field, const std::string& value) {
  Exclusive lock(PSRWMutex);
  p_.*field = value;
}

void LoadState::AddSkipped(const std::string& path, const std::string& reason, LoadCounter kind) {
  // The line is put together before the lock is taken, which keeps the hold short.
  std::string line;
  vlog::AppendEscaped(&line, path);
  line += ": ";
  vlog::AppendEscaped(&line, reason);
  line += '\n';
  Exclusive lock(PSRWMutex);
  // Tested before the count grows: counts 0 to 19 add a line, and the 21st entry is only counted.
  if (p_.SkippedEntries < kMaxSkippedPaths) p_.SkippedPaths += line;
  ++p_.SkippedEntries;
  if (kind != nullptr) ++(p_.*kind);
}

void LoadState::ResetCountTotals() {
  Exclusive lock(PSRWMutex);
  p_.TotalMediaFiles = 0;
  p_.TotalUnknownFiles = 0;
}

void LoadState::NoteThumbnailNotMade(const std::string& why) {
  Exclusive lock(PSRWMutex);
  if (p_.ThumbnailsNotMade++ == 0) p_.FirstThumbnailFailure = why;
}

void LoadState::NoteStopped() {
  Exclusive lock(PSRWMutex);
  if (p_.IsStopProcess) p_.Stopped = true;
}

}  // namespace localfile
