// ThumbProcess: the import engine.
//
// Runs the batch import of one root path on a thread of its own and holds
// that run's state, stop flag and progress counters. Start-up makes one
// engine, calls Init and sets AppCurPath; the engine is then copied into the
// RPC handler and into the device link. Copies share the catalogue, the
// settings and the library bindings inside TObj and ExivDll (those guard
// themselves); each copy has its own state, counters, stop flag, run paths,
// lock and wait counters, so a run on one copy is invisible in the others.
// A copy is always taken of an idle engine and starts idle itself.
//
// Life of a run: StartLoadFiles claims the engine (state 1), starts the import
// thread and returns once the thread has reset the counters. The thread runs
// the counting pass and the import walk (state 2 from the walk's first path),
// writes the duplicate-file report, then in one hold of the lock clears the
// start reason, sets state 3 and clears the stop flag. StopLoadFiles asks the
// run to stop and returns after its thread has ended. A fault escaping the
// run body is caught at the top of the thread, logged with a dump of every
// thread's stack, and the run ends as after a stop.
//
// An engine that was never set up (Init not called because the catalogue did
// not open) refuses every run with an error and touches no file or row.
//
// Threads: any number of RPC threads may call StartLoadFiles, StopLoadFiles,
// IsStartLoadFiles and GetProgress at once. The destructor stops a run that is
// still going and waits for its thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "localfile/dfile.h"
#include "localfile/exivdll.h"
#include "localfile/thumb.h"
#include "platform/base/Error.h"
#include "platform/walk/Walk.h"

namespace datalayer {
class VelmoraDB;
}
namespace process {
class SvcConf;
}

namespace localfile {

// Run states.
inline constexpr int64_t kLoadIdle = 0;
inline constexpr int64_t kLoadStarted = 1;
inline constexpr int64_t kLoadWalking = 2;
inline constexpr int64_t kLoadFinished = 3;

// One consistent copy of an engine's run state and counters.
struct LoadProgress {
  int64_t TPState = kLoadIdle;
  bool IsStopProcess = false;
  bool IsMakeImageThumbnail = false;  // reserved: always false, nothing reads it
  int64_t StartReason = 0;
  std::string SrcRootPath;
  std::string SrcSubPath;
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
  std::string CurProcFileName;
  std::string ThumbnailFileName;

  bool Running() const { return TPState == kLoadStarted || TPState == kLoadWalking; }
};

class ThumbProcess {
 public:
  // Where a test hook is called from.
  enum class Pass { kCount, kImport };
  using PathHook = std::function<void(Pass pass, const std::string& path)>;

  ThumbProcess() = default;
  // Takes the set-up of `other` (catalogue, settings, tool paths, library
  // bindings, AppCurPath); the new engine is idle with zero counters.
  ThumbProcess(const ThumbProcess& other);
  // The same on an existing engine; a run of this engine is stopped first.
  ThumbProcess& operator=(const ThumbProcess& other);
  ~ThumbProcess();

  // Stores the catalogue, the settings and both tool paths (also in TObj),
  // binds the raw-photo and metadata libraries without loading them, and
  // resets the state and counters. Called once, before any copy is made.
  void Init(const std::string& imageConvert, const std::string& videoConvert,
            process::SvcConf& conf, datalayer::VelmoraDB& db);
  // True once Init has run.
  bool IsSetUp() const { return database != nullptr; }

  // Starts a run of `srcRootPath` + `srcSubPath` (plain joining). Refused
  // with an error while a run is active, when the engine is not set up, or
  // when CheckLoadPaths refuses the two paths.
  Error StartLoadFiles(int64_t startReason, const std::string& srcRootPath,
                       const std::string& srcSubPath);
  // Asks the active run, if any, to stop and waits until its thread has
  // ended. Always succeeds.
  Error StopLoadFiles();
  // True while a run is active (state 1 or 2).
  bool IsStartLoadFiles() const;
  // Everything the progress call reports, taken in one shared hold.
  LoadProgress GetProgress() const;
  // AppCurPath + "/dfile/dfile.json" when that file exists, else empty.
  std::string TaskResultFile() const;

  // The counting pass alone, on the caller's thread, below SrcRootPath of
  // the last run (the sub-path is not used). Refused while a run is active.
  Error GetPathTotalMediaFiles();

  // Test seam: called on the working thread for every path a pass visits,
  // before the path is handled. Not copied. Set it while no run is active.
  void SetPathHook(PathHook hook) { pathHook_ = std::move(hook); }
  // Test seam: called inside StopLoadFiles on the stopper's thread, after the
  // wait for the stopped run and before the start reason is reset, with no
  // lock held. Not copied. Set it while no run is active.
  void SetStopHook(std::function<void()> hook) { stopHook_ = std::move(hook); }

  // ---- set-up shared or equal among copies ----
  datalayer::VelmoraDB* database = nullptr;
  std::string AppCurPath;  // the executable's folder; the report lies below it
  ThumbObject TObj;
  Exiv2Dll ExivDll;
  process::SvcConf* appConf = nullptr;
  std::string ImageConvert;
  std::string VideoConvert;

 private:
  // Per-file values that one run carries from file to file.
  struct RunValues;

  void copySetUp(const ThumbProcess& other);
  // Claims the engine under one exclusive hold; false when a run is active.
  bool claim(int64_t reason, const std::string& root, const std::string& sub, uint64_t* gen);
  void loadFilesThread(uint64_t gen);
  void beginLoadFiles(uint64_t gen);
  void endLoadFiles(uint64_t gen);
  void waitRunEnded(uint64_t gen);
  void joinWorker();

  void processLoadFiles();
  // `skipFolder` (empty for none): a folder whose paths are passed over.
  void getPathTotalMediaFiles(const std::string& walkRoot, const std::string& skipFolder,
                              bool warnUnknown, bool setWalking);
  platform::WalkControl countWalkFunc(const std::string& path, const platform::WalkStatus* st,
                                      const Error& err, const std::string& skipFolder,
                                      bool warnUnknown, bool setWalking);
  platform::WalkControl importWalkFunc(RunValues& run, const std::string& path,
                                       const platform::WalkStatus* st, const Error& err);
  Error getImageFileExifEx(const std::string& path, std::string* date, int32_t* isValid,
                           int32_t* lat, int32_t* lng, uint32_t* width, uint32_t* height,
                           uint32_t* orient);
  void saveDuplicateFileInfo(const duplicateFile& report);

  // Small locked steps of the import thread.
  void setState(int64_t state);
  void addCounter(int64_t LoadProgress::*counter, int64_t n = 1);
  void setName(std::string LoadProgress::*field, const std::string& value);
  bool stopRequested() const;

  // PSRWMutex guards `p_` (state, stop flag, reason, run paths, counters and
  // current names). Held only for single field changes or one snapshot; never
  // across a wait, a catalogue call, a library call, a tool or a walk.
  mutable std::shared_mutex PSRWMutex;
  LoadProgress p_;
  uint64_t claimedGen_ = 0;  // guarded by PSRWMutex: the last run claimed

  // waitMu_ guards the two wait counters below (WgStart and WgStop as run
  // generations): a starter waits for startedGen_, a stopper for endedGen_.
  std::mutex waitMu_;
  std::condition_variable waitCv_;
  uint64_t startedGen_ = 0;
  uint64_t endedGen_ = 0;

  // workerMu_ guards worker_: the import thread of the last run.
  std::mutex workerMu_;
  std::thread worker_;

  PathHook pathHook_;
  std::function<void()> stopHook_;
};

// Refuses a root path or sub-path holding a NUL character (the system would
// cut the path there), and a sub-path that leads out of the root path: one
// with a ".." segment, or one whose plain joining to the root names another
// folder (root "/p" with sub-path "x" gives "/px"). No file is looked at.
Error CheckLoadPaths(const std::string& srcRootPath, const std::string& srcSubPath);

// The thumbnail path of a file: `thumbRoot`, the folder part of `relPath`
// (up to its last separator, without a leading separator), a separator, the
// digest and ".png". `thumbRoot` is used as given.
std::string GetThumbFilePathAndName(const std::string& relPath, const std::string& thumbRoot,
                                    const std::string& md5);

}  // namespace localfile
