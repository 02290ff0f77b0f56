// ImportRun: the body of one import run.
//
// Made on the engine's import thread from the run's request and a copy of the
// engine's set-up, both by value, and the engine's LoadState, where the run
// publishes its state, counters and current names. Run counts what lies below
// the walk root, walks the tree in name order taking up each file, and saves
// the duplicate-file report. Per file of a known type it gathers the facts
// (the I/O; for new content that is a video or a QuickTime sound also its
// container's capture, read by the video tool's probe: capture.h), asks
// DecideFile (importstep.h) and acts on the decision.
//
// Everything but the tool runs happens on the run's thread, in walk order:
// facts, decision, catalogue write, counters, report items, log lines. A
// file's thumbnail job then goes to the service's tool pool and the walk goes
// on; it waits while twice the pool's size of jobs are queued. A thumbnail
// that is queued or being made counts as present, so it is never queued
// twice. The run ends (report, end lines) only after all its jobs have ended.
// With a pool of one the run waits for each job, as a run without a pool
// would.
//
// A thumbnail job that ends without its thumbnail in place is counted
// (ThumbnailsNotMade, with the first reason), and the run's end logs the
// count at WARN.
//
// The walk goes past what it cannot read: a folder that cannot be listed, an
// entry whose status cannot be read, a file that cannot be opened, and every
// symbolic link (never followed, never catalogued) are skipped, logged,
// counted and named in the outcome (SkippedEntries, SkippedPaths), except a
// file that a client deleted for good during the run (datalayer's
// DeletedPaths): that one is passed over by the decision, uncounted. Only a
// walk root that cannot be read or listed ends the walk; its error is the
// outcome's EndError.
//
// The run's working values (report, root-path id, thumbnail roots) belong to
// its thread. A stop request is seen once per path and while the run waits
// for room in the pool's queue: the run's batch of jobs is cancelled (its
// running tools killed, its queued jobs dropped; the engine does this too, at
// once, when it is asked to stop), the walk ends there, and the run ends as
// soon as the killed tools are gone. A catalogued file whose thumbnail was
// dropped gets it at the next import, which finds it missing. Faults from the libraries
// (LibraryFault) pass through, also one raised inside a job, which the run
// raises again at its next path; the engine's thread guard catches them.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localfile/capture.h"
#include "localfile/dfile.h"
#include "localfile/importsetup.h"
#include "localfile/importstep.h"
#include "localfile/loadstate.h"
#include "localfile/runlooks.h"
#include "localfile/runrows.h"
#include "platform/base/Error.h"
#include "platform/walk/Walk.h"

namespace localfile {

class ImportRun {
 public:
  // `jobs` is the batch the run's thumbnail jobs go into, so that the engine
  // can cancel it; null: a batch of its own.
  ImportRun(LoadRequest request, ImportSetUp setUp, LoadState* state, LoadPathHook hook,
            std::shared_ptr<ToolPool::Batch> jobs = nullptr);
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The whole run: counting pass, import walk, report, end-of-run log lines.
  void Run();

  // What became of one file that RunFiles took up: "new", "already
  // catalogued", "duplicate", "moved", "not a media file", "gone", or why it
  // was skipped or not catalogued.
  struct TakenFile {
    std::string path;
    std::string what;
    bool changed = false;  // the catalogue changed: a row was added or moved
  };
  // The per-file step alone for each of `paths` (below the request's root
  // and sub-path), in order: facts, decision, write, thumbnail job, never a
  // walk, a counting pass or the duplicate-file report. Before each file it
  // asks the engine's gate (ImportGate) and ends when a client's import is
  // active, or when `stop` is raised. Returns how many paths it took up (the
  // rest wait); the files' outcomes go to *taken. Ends after the jobs of
  // the files it took up.
  size_t RunFiles(const std::vector<std::string>& paths, const std::atomic<bool>* stop,
                  std::vector<TakenFile>* taken);

  // A counting pass of `walkRoot`, passing over `skipFolder` (empty for
  // none); `warnUnknown` logs each file of an unknown type, `setWalking` sets
  // state 2 at every path.
  void CountMediaFiles(const std::string& walkRoot, const std::string& skipFolder,
                       bool warnUnknown, bool setWalking);

 private:
  platform::WalkControl countWalkFunc(const std::string& path, const platform::WalkStatus* st,
                                      const Error& err, const std::string& skipFolder,
                                      bool warnUnknown, bool setWalking);
  // The run's working values from the request and the set-up.
  void prepare();
  // The per-file step of a path that is no folder.
  platform::WalkControl takeUpFile(const std::string& walkedPath, const platform::WalkStatus* st);
  platform::WalkControl importWalkFunc(const std::string& path, const platform::WalkStatus* st,
                                       const Error& err);
  // True, having acted on the decision, when a client deleted the file at
  // `path` for good since the run began: the walk passes it over.
  bool passedOverAsDeleted(const std::string& path);
  // Looks up or saves the run's root-path row once; false when it cannot be
  // saved (logged).
  bool registerRootPath();
  // The facts of one file of a known type; false when the file is skipped
  // (logged, and counted where it failed). A file that cannot be opened
  // because a client deleted it meanwhile gives true with deletedThisRun. The file is opened below the walk
  // root without following a link and read through that one descriptor.
  bool gatherFacts(const std::string& walkedPath, const platform::WalkStatus& st,
                   const datalayer::FileTypeMatch& type, FileFacts* facts);
  // A new video's (or QuickTime sound's) container facts, through the probe;
  // false when a stop cut the probe short: the file is left for the next
  // import. A probe that fails leaves the file to be dated by its file times.
  bool readContainer(FileFacts* facts);
  // An entry the walk goes past: logged, counted and named in the outcome.
  void skip(const std::string& path, const std::string& reason, LoadCounter kind = nullptr);
  // The catalogue's row for the digest (from the root's rows read once when
  // they answer it, runrows.h; else looked up) and the existence of its
  // files; false when the lookup failed (logged and counted).
  bool lookUpRow(const FileFacts& facts, CatalogueRow* row);
  // The digest of the file: the recorded one when its look is known
  // unchanged (never in a verify run), else read from the open file
  // (counted); false when it cannot be read (logged and counted).
  bool digest(FileFacts* f);
  // What follows from the digest: the thumbnail paths and, unless the digest
  // came from the look, a photo's metadata.
  void afterDigest(FileFacts* f);
  // Decides on a file whose digest came from its look. A row that disagrees
  // with the look (another file, path or size) sends the file to a full read
  // first; a photo's metadata is read when the decision needs it. False when
  // the file is skipped (logged and counted).
  bool decideByLook(FileFacts* f, CatalogueRow* row, FileDecision* d);
  // Acts; answers the FileId of the row at the file's path afterwards (0: none).
  int64_t act(const FileFacts& facts, const FileDecision& decision, const CatalogueRow& row);
  // A reread of the file catalogued at this path (DecideReread): writes and
  // counts what it mends; a failed write is logged and counted as failed.
  void reread(const FileFacts& facts, const CatalogueRow& row);
  // Hands the job to the pool; a failure is logged when `logFailure`.
  void handOver(const ThumbJob& job, bool logFailure);
  // Something exists at `path`, or a thumbnail job for it is under way.
  bool thumbPresent(const std::string& path) const;
  // Raises, on the run's thread, a fault that a job of the run met.
  void raiseJobFault();
  // True once a stop is requested; the run's jobs are then cancelled.
  bool stopping();
  // After a job: counts its thumbnail when it is not in place and the job
  // was not cut short by a stop.
  void checkMade(const ThumbJob& job, const Error& err);
  Error makeThumb(const ThumbJob& job);
  PhotoFacts getImageFileExifEx(const std::string& path, const std::string& shownPath);
  void saveDuplicateFileInfo();

  const LoadRequest req_;
  ImportSetUp setUp_;
  LoadState& state_;
  const LoadPathHook hook_;

  duplicateFile dfile_;
  int64_t rootPathId_ = -1;
  std::string thumbSetting_;   // the ThumbRootPath setting, read once
  std::string thumbRootPath_;  // the same with a trailing separator
  std::string walkRoot_;       // the root path joined with the sub-path
  std::string skipFolder_;     // the thumbnail folder when it lies below the walk root
  CaptureReaders readers_;     // the probe's path is dropped once it is found missing

  RunLooks looks_;
  std::string taken_;  // what became of the file last taken up (RunFiles)
  bool takenChanged_ = false;  // and whether it changed the catalogue
  bool filesOnly_ = false;  // a RunFiles run
  RunRows rows_;
  int64_t rowsFromMemory_ = 0;  // files whose row came from rows_
  int64_t rowsLookedUp_ = 0;    // lookups by digest

  std::shared_ptr<ToolPool> tools_;
  std::mutex faultMu_;
  std::exception_ptr jobFault_;  // guarded by faultMu_: the first fault of a job
  // The destructor waits for every job of the run before the members it
  // uses go.
  std::shared_ptr<ToolPool::Batch> jobs_;
};

}  // namespace localfile
