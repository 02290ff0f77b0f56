// LoadState: the run state and progress counters of one import engine.
//
// One LoadProgress record under the engine's reader/writer lock PSRWMutex.
// Every change takes the lock exclusively for that change alone; a snapshot
// copies the whole record in one shared hold, so it never mixes two runs. The
// lock is a leaf: nothing else is called, waited for or locked while it is
// held. Safe from any thread. Not copyable: every engine has its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Mutex.h"

namespace localfile {

// Run states.
inline constexpr int64_t kLoadIdle = 0;
inline constexpr int64_t kLoadStarted = 1;
inline constexpr int64_t kLoadWalking = 2;
inline constexpr int64_t kLoadFinished = 3;

// How a run treats what it finds. Reread: a catalogued file still dated by
// its own file times has its metadata read again; its row takes the date
// the capture-time rule gives now, and a place where it has none. Verify:
// every file is read for its digest, none is known by its look (the looks
// are taken again from what was read), and the store of looks is not seeded.
struct LoadOptions {
  bool Reread = false;
  bool Verify = false;
};

// One consistent copy of an engine's run state and counters.
struct LoadProgress {
  int64_t TPState = kLoadIdle;
  bool IsStopProcess = false;
  bool IsMakeImageThumbnail = false;  // reserved: always false, nothing reads it
  int64_t StartReason = 0;
  std::string SrcRootPath;
  std::string SrcSubPath;
  LoadOptions Options;  // of the active or last run
  int64_t TotalDirs = 0;
  int64_t TotalMediaFiles = 0;
  int64_t ProcMediaFiles = 0;
  int64_t TotalImageFiles = 0;
  int64_t TotalVideoFiles = 0;
  int64_t TotalAudioFiles = 0;
  int64_t TotalUnknownFiles = 0;
  int64_t ProcUnknownFiles = 0;
  // Files of a known type that this run could not catalogue: content or
  // times unreadable, digest lookup, insert or update failed. Logged at the
  // end of the run; not part of the progress record.
  int64_t FailedFiles = 0;
  // The run's outcome for this system's own clients, reset by Begin.
  int64_t NewImageFiles = 0;      // rows this run added, by kind
  int64_t NewVideoFiles = 0;
  int64_t NewAudioFiles = 0;
  int64_t AlreadyCatalogued = 0;  // files found with their row already in place
  int64_t Duplicates = 0;         // files whose content another row already holds
  int64_t MovedFiles = 0;         // rows pointed at the file's new place
  int64_t DatesMended = 0;        // rows given their capture time by a reread
  int64_t PlacesAdded = 0;        // rows given the place they lacked by a reread
  int64_t SkippedEntries = 0;     // folders and entries the walk could not read or follow
  std::string SkippedPaths;       // the first kMaxSkippedPaths of them, "path: reason" a line
  int64_t FilesRead = 0;          // files read whole for their digest (the others were known by their look)
  int64_t BytesRead = 0;          // the bytes of those reads
  int64_t SkippedLinks = 0;       // of SkippedEntries: symbolic links, never followed
  int64_t SkippedFolders = 0;     // of SkippedEntries: folders that could not be listed
  int64_t SpecialFiles = 0;       // pipes, sockets and devices with a media file's name, never opened
  int64_t ThumbnailsNotMade = 0;
  std::string FirstThumbnailFailure;
  bool Stopped = false;           // a stop request ended the run
  std::string EndError;           // why the run ended before the walk's end
  std::string CurProcFileName;
  std::string ThumbnailFileName;

  bool Running() const { return TPState == kLoadStarted || TPState == kLoadWalking; }
};

// How many skipped paths a run's outcome names; the count goes on past it.
inline constexpr int kMaxSkippedPaths = 20;

// A counter of LoadProgress.
using LoadCounter = int64_t LoadProgress::*;

class LoadState {
 public:
  LoadState() = default;
  LoadState(const LoadState&) = delete;
  LoadState& operator=(const LoadState&) = delete;

  LoadProgress Snapshot() const;
  bool Running() const;
  bool StopRequested() const;

  // ---- the steps of a run's life ----

  // When no run is active: state 1, stop flag clear, the request stored, and
  // a new run generation in *gen; true. Otherwise nothing changes; false.
  bool Claim(int64_t reason, const std::string& root, const std::string& sub, const LoadOptions& options,
             uint64_t* gen);
  // The thread's begin step: state 1 and every counter 0.
  void Begin();
  // The end step, in one hold so nobody sees the run finished with its reason
  // still set: reason 0, state 3, stop flag clear.
  void End();
  // Sets the stop flag when a run is active; true then. *gen is the last run
  // claimed.
  bool RequestStop(uint64_t* gen);
  // Sets the start reason to 0 when run `gen` is still the last claimed and
  // has ended: a run claimed meanwhile keeps its reason.
  void ClearReasonOf(uint64_t gen);
  // For a counting pass on the caller's thread: when no run is active, state
  // 1, stop flag clear, *root the last run's root path; true. Otherwise false.
  bool ClaimCount(std::string* root);
  // State 3, stop flag clear.
  void Finish();
  // Restores the state of a new engine.
  void Reset();

  // ---- single changes made by a run ----

  void SetState(int64_t state);
  void Add(LoadCounter counter, int64_t n = 1);
  void SetName(std::string LoadProgress::*field, const std::string& value);
  // One more entry skipped: SkippedEntries grows, and while fewer than
  // kMaxSkippedPaths are named, "path: reason" is added as a line (the path
  // escaped so that it never holds a line end).
  // `kind`, when given (SkippedLinks, SkippedFolders), grows with it.
  void AddSkipped(const std::string& path, const std::string& reason, LoadCounter kind = nullptr);
  // TotalMediaFiles and TotalUnknownFiles to 0, as a counting pass begins.
  void ResetCountTotals();
  // One more thumbnail not made; `why` becomes FirstThumbnailFailure when it
  // is the run's first.
  void NoteThumbnailNotMade(const std::string& why);
  // Stopped, when the stop flag is set: a stop request ended the run.
  void NoteStopped();

 private:
  // PSRWMutex guards p_ and claimedGen_.
  mutable platform::SharedMutex PSRWMutex;
  LoadProgress p_ GUARDED_BY(PSRWMutex);
  uint64_t claimedGen_ GUARDED_BY(PSRWMutex) = 0;  // the last run claimed
};

}  // namespace localfile
