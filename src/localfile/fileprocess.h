// ThumbProcess: the import engine.
//
// Runs the batch import of one root path on a thread of its own and holds
// that run's state, stop flag and progress counters. An engine is its set-up
// (ImportSetUp, the public base: catalogue, settings, tool paths, library
// bindings, AppCurPath) plus its run state (the progress under PSRWMutex, the
// wait counters, the import thread), which is never copied. Start-up makes
// one engine, calls Init and sets AppCurPath; the engine is then copied into
// the RPC handler and into the device link. A copy is a copy of the set-up:
// copies share the catalogue, the settings and the library bindings inside
// TObj and ExivDll (those guard themselves); each starts idle with its own
// state, counters, stop flag, run paths, lock and wait counters, so a run on
// one copy is invisible in the others.
//
// Life of a run: StartLoadFiles claims the engine (state 1) and hands the
// request and a copy of the set-up, by value, to the import thread
// (ImportRun), then returns once the thread has reset the counters. The
// thread runs the counting pass and the import walk (state 2 from the walk's
// first path), writes the duplicate-file report, then in one hold of the lock
// clears the start reason, sets state 3 and clears the stop flag.
// StopLoadFiles asks the run to stop, cancels the run's thumbnail jobs (its
// running tools are killed, its queued jobs dropped) and returns after its
// thread has ended, which is as soon as those tools are gone: it never waits
// for a tool to finish its work. A fault escaping the run body is caught at the top of the thread, logged
// with a dump of every thread's stack, and the run ends as after a stop.
//
// An engine that was never set up (Init not called because the catalogue did
// not open) refuses every run with an error and touches no file or row.
//
// Threads: any number of RPC threads may call StartLoadFiles, StopLoadFiles,
// IsStartLoadFiles and GetProgress at once. The set-up is not changed while
// a run is active. The destructor stops a run that is still going and waits
// for its thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "localfile/importsetup.h"
#include "localfile/loadpaths.h"
#include "localfile/loadstate.h"
#include "platform/base/Error.h"

namespace localfile {

class ThumbProcess : public ImportSetUp {
 public:
  ThumbProcess() = default;
  // An idle engine with this set-up.
  explicit ThumbProcess(const ImportSetUp& setUp) : ImportSetUp(setUp) {}
  // Takes the set-up of `other`; the new engine is idle with zero counters.
  ThumbProcess(const ThumbProcess& other) : ImportSetUp(other) {}
  // The same on an existing engine; a run of this engine is stopped first.
  ThumbProcess& operator=(const ThumbProcess& other);
  ~ThumbProcess();

  // Stores the catalogue, the settings and both tool paths (also in TObj)
  // with the probe beside the video tool, binds the raw-photo and metadata
  // libraries without loading them, makes the tool pool (its size from the setting ThumbnailWorkers, the usable
  // cores and the available memory; logged), and resets the state and
  // counters. Called once, before any copy is made.
  void Init(const std::string& imageConvert, const std::string& videoConvert,
            process::SvcConf& conf, datalayer::VelmoraDB& db);

  // The service stops: the running tools of every copy are killed and the
  // queued thumbnail jobs dropped (ToolPool::Shutdown).
  void StopTools();

  // The set-up alone, as a copy of this engine would take it.
  const ImportSetUp& SetUp() const { return *this; }

  // Starts a run of `srcRootPath` + `srcSubPath` (plain joining) with
  // `options`. Refused with an error while a run is active, when the engine
  // is not set up, or when CheckLoadPaths refuses the two paths.
  Error StartLoadFiles(int64_t startReason, const std::string& srcRootPath,
                       const std::string& srcSubPath, const LoadOptions& options = LoadOptions());
  // Asks the active run, if any, to stop, cancels its thumbnail jobs and
  // waits until its thread has ended. Always succeeds.
  Error StopLoadFiles();
  // The same, waiting at most `bound`; false when the run had not ended by
  // then (it still stops).
  bool StopLoadFilesWithin(std::chrono::milliseconds bound);
  // True while a run is active (state 1 or 2).
  bool IsStartLoadFiles() const;
  // Everything the progress call reports, taken in one shared hold.
  LoadProgress GetProgress() const;
  // AppCurPath + "/dfile/dfile.json" when that file exists, else empty.
  std::string TaskResultFile() const;

  // The counting pass alone, on the caller's thread, below SrcRootPath of
  // the last run (the sub-path is not used). Refused while a run is active.
  Error GetPathTotalMediaFiles();

 private:
  friend class ThumbProcessTestPeer;

  // The import thread: the request, the set-up and the path hook are its own.
  void loadFilesThread(uint64_t gen, LoadRequest request, ImportSetUp setUp, LoadPathHook hook,
                       std::shared_ptr<ToolPool::Batch> jobs);
  // Cancels the thumbnail jobs of the run that runs, if any.
  void cancelRunJobs();
  void markStarted(uint64_t gen);
  void markEnded(uint64_t gen);
  // False when `bound` (when given) passed first.
  bool waitRunEnded(uint64_t gen, std::optional<std::chrono::milliseconds> bound = std::nullopt);
  void joinWorker();

  // ---- run state: never copied ----

  LoadState state_;  // state, stop flag, reason, run paths, counters, names

  // waitMu_ guards the two wait counters below (WgStart and WgStop as run
  // generations): a starter waits for startedGen_, a stopper for endedGen_.
  std::mutex waitMu_;
  std::condition_variable waitCv_;
  uint64_t startedGen_ = 0;
  uint64_t endedGen_ = 0;

  // workerMu_ guards worker_: the import thread of the last run.
  std::mutex workerMu_;
  std::thread worker_;

  // jobsMu_ guards the pool and the batch of the run's thumbnail jobs, set
  // as a run is claimed, so that a stop can cancel them.
  std::mutex jobsMu_;
  std::shared_ptr<ToolPool> runTools_;
  std::shared_ptr<ToolPool::Batch> runJobs_;

  // Test seams (set through the test peer while no run is active): a copy of
  // the path hook goes with each run to its thread; the stop hook runs inside
  // StopLoadFiles after the wait for the stopped run, with no lock held.
  LoadPathHook pathHook_;
  std::function<void()> stopHook_;
};

}  // namespace localfile
