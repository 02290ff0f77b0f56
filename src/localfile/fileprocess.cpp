/*
 * Starts, stops and waits for import runs, each on one worker thread and each known by the
 * generation number its claim yields. A start claims the state, publishes the job batch, launches
 * the thread and waits until startedGen_ reaches its generation; a stop raises the flag, cancels
 * the batch and waits for endedGen_. The thread sets both marks itself, so callers wait for
 * numbers and not for the thread object. The steps keep a fixed order: the batch is published
 * before the thread exists, and the state ends before the end mark wakes the waiters.
 */
#include "localfile/fileprocess.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "datalayer/database.h"
#include "filemeta/VideoProbe.h"
#include "localfile/importrun.h"
#include "platform/cpu/Capacity.h"
#include "platform/fault/FaultGuard.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "process/SvcConf.h"

namespace localfile {

ThumbProcess& ThumbProcess::operator=(const ThumbProcess& other) {
  // Self-assignment would otherwise stop this engine's own run and reset its counters.
  if (this == &other) return *this;
  (void)StopLoadFiles();  // always succeeds
  // The stop returns on the end mark, which the thread sets just before it returns; the join makes
  // sure the thread no longer touches this object.
  joinWorker();
  ImportSetUp::operator=(other);
  state_.Reset();
  return *this;
}

ThumbProcess::~ThumbProcess() {
  (void)StopLoadFiles();  // always succeeds
  // Destroying a std::thread that is still joinable terminates the program, so a run that finished
  // by itself needs the join too.
  joinWorker();
}

void ThumbProcess::Init(const std::string& imageConvert, const std::string& videoConvert,
                        process::SvcConf& conf, datalayer::VelmoraDB& db) {
  database = &db;
  appConf = &conf;
  ImageConvert = imageConvert;
  VideoConvert = videoConvert;
  VideoProbe = filemeta::ProbeBeside(videoConvert);
  // A slow disk or a busy computer may need longer than the default.
  VideoProbeLimitMs = static_cast<int64_t>(conf.NumberOption("ProbeSeconds", kCaptureProbeLimitMs / 1000.0, 1, 3600) * 1000);
  TObj.Init(imageConvert, videoConvert);
  ExivDll.Init();
  const int cores = platform::cpu::UsableCores();
  const uint64_t memory = platform::cpu::AvailableMemory();
  const int setting = conf.ThumbnailWorkers();
  const int workers = ChooseToolWorkers(setting, cores, memory, kToolRunBytes);
  // UINT64_MAX is logged as 0; other values are shifted to MiB, so 8589934592 bytes print as 8192.
  LOG_INFOF("thumbnail tools: %d at once (setting %d, %d cores, %llu MiB available)", workers, setting, cores,
            static_cast<unsigned long long>(memory == UINT64_MAX ? 0 : memory >> 20));
  // Other holders of the shared pointer could keep the earlier pool alive, so it is shut down and
  // not just replaced.
  if (Tools) Tools->Shutdown();
  Tools = std::make_shared<ToolPool>(workers);
  if (!Gate) Gate = std::make_shared<ImportGate>();
  // Fetched after the pool is made: a flag taken earlier would belong to the pool just shut down.
  TObj.Cancel = Tools->CancelFlag();
  TObj.ConverterThreads = ConverterThreadsFor(workers);
  state_.Reset();
}

void ThumbProcess::StopTools() {
  if (Tools) Tools->Shutdown();
}

Error ThumbProcess::StartLoadFiles(int64_t startReason, const std::string& srcRootPath,
                                   const std::string& srcSubPath, const LoadOptions& options) {
  if (!IsSetUp()) return Errorf("Fail to StartLoadFiles, the import engine is not set up");
  Error perr = CheckLoadPaths(srcRootPath, srcSubPath);
  if (perr) {
    LOG_WARNING(perr.message());
    return perr;
  }
  uint64_t gen = 0;
  // The claim tests and takes the engine in one step, so of two simultaneous starters one gets the
  // error here.
  if (!state_.Claim(startReason, srcRootPath, srcSubPath, options, &gen))
    return Errorf("Fail to StartStartLoadFiles, Because It is running!");

  std::printf("go processLoadFiles\n");
  std::fflush(stdout);

  // The run's jobs go to a batch of their own on the pool (one of its own
  // when the engine has none), which a stop cancels.
  ImportSetUp runSetUp = SetUp();
  if (!runSetUp.Tools) {
    runSetUp.Tools = std::make_shared<ToolPool>(1);
    runSetUp.TObj.Cancel = runSetUp.Tools->CancelFlag();
  }
  auto jobs = std::make_shared<ToolPool::Batch>();
  {
    // Published before the launch, so the run queues no job that cancelRunJobs could not reach.
    std::lock_guard<std::mutex> j(jobsMu_);
    runTools_ = runSetUp.Tools;
    runJobs_ = jobs;
  }

  {
    std::lock_guard<std::mutex> w(workerMu_);
    // The previous run has passed its end step; its thread is finishing.
    if (worker_.joinable()) worker_.join();
    try {
      worker_ = std::thread(&ThumbProcess::loadFilesThread, this, gen,
                            LoadRequest{startReason, srcRootPath, srcSubPath, options}, std::move(runSetUp),
                            pathHook_, jobs);
    } catch (const std::system_error& e) {
      LOG_ERRORF("StartLoadFiles: cannot start the import thread: %s", e.what());
      state_.End();
      // No thread will report for this generation, so both marks are set here; a stopper waiting
      // for endedGen_ would otherwise hang.
      markEnded(gen);
      markStarted(gen);
      return Errorf("Fail to StartLoadFiles: cannot start the import thread: %s", e.what());
    }
  }

  std::unique_lock<std::mutex> l(waitMu_);
  // The test is >= because a later run may already have raised the mark: a starter of generation 5
  // is also released by 6.
  waitCv_.wait(l, [&] { return startedGen_ >= gen; });
  return Error();
}

Error ThumbProcess::StopLoadFiles() {
  uint64_t gen = 0;
  if (state_.RequestStop(&gen)) {
    cancelRunJobs();
    (void)waitRunEnded(gen);
  }
  if (stopHook_) stopHook_();
  // Only the run this call saw: a run claimed meanwhile keeps its reason.
  state_.ClearReasonOf(gen);
  return Error();
}

bool ThumbProcess::StopLoadFilesWithin(std::chrono::milliseconds bound) {
  uint64_t gen = 0;
  if (!state_.RequestStop(&gen)) return true;
  cancelRunJobs();
  if (!waitRunEnded(gen, bound)) return false;
  state_.ClearReasonOf(gen);
  return true;
}

void ThumbProcess::cancelRunJobs() {
  std::shared_ptr<ToolPool> tools;
  std::shared_ptr<ToolPool::Batch> jobs;
  {
    // The copies keep pool and batch alive, so Cancel can run without the lock while the import
    // thread clears the fields.
    std::lock_guard<std::mutex> j(jobsMu_);
    tools = runTools_;
    jobs = runJobs_;
  }
  if (tools && jobs) tools->Cancel(jobs.get());
}

bool ThumbProcess::IsStartLoadFiles() const { return state_.Running(); }

LoadProgress ThumbProcess::GetProgress() const { return state_.Snapshot(); }

std::string ThumbProcess::TaskResultFile() const {
  const std::string path = AppCurPath + "/dfile/dfile.json";
  return platform::fs::Exists(path) ? path : std::string();
}

Error ThumbProcess::GetPathTotalMediaFiles() {
  if (!IsSetUp()) return Errorf("GetPathTotalMediaFiles: the import engine is not set up");
  std::string root;
  if (!state_.ClaimCount(&root))
    return Errorf("Fail to GetPathTotalMediaFiles, Because It is running!");
  const std::string skipFolder = ThumbFolderToSkip(root, appConf->ThumbRootPath());
  LOG_INFOF("GetPathTotalMediaFIles-开始%s", datalayer::LocalTimeText().c_str());
  ImportRun count(LoadRequest{0, root, "", LoadOptions()}, SetUp(), &state_, pathHook_);
  count.CountMediaFiles(root, skipFolder, false, true);
  LOG_INFOF("GetPathTotalMediaFIles-完成:%s", datalayer::LocalTimeText().c_str());
  state_.Finish();
  return Error();
}

bool ThumbProcess::waitRunEnded(uint64_t gen, std::optional<std::chrono::milliseconds> bound) {
  std::unique_lock<std::mutex> l(waitMu_);
  if (!bound) {
    waitCv_.wait(l, [&] { return endedGen_ >= gen; });
    return true;
  }
  return waitCv_.wait_for(l, *bound, [&] { return endedGen_ >= gen; });
}

void ThumbProcess::joinWorker() {
  // Joining under the lock lets a second caller find the thread no longer joinable instead of
  // joining it twice.
  std::lock_guard<std::mutex> w(workerMu_);
  if (worker_.joinable()) worker_.join();
}

void ThumbProcess::loadFilesThread(uint64_t gen, LoadRequest request, ImportSetUp setUp,
                                   LoadPathHook hook, std::shared_ptr<ToolPool::Batch> jobs) {
  state_.Begin();
  markStarted(gen);
  try {
    platform::RunGuarded("recoverLoadFiles", [&] {
      ImportRun run(std::move(request), std::move(setUp), &state_, std::move(hook), jobs);
      run.Run();
    });
  } catch (...) {
    // The guard never throws; this only keeps the end step certain.
  }
  // Every job of the run has ended (the run waited for them, even after a
  // fault); a stop from now on finds nothing to cancel.
  jobs->WaitAll();
  {
    std::lock_guard<std::mutex> j(jobsMu_);
    // The fields are cleared only while they still hold this run's batch, never that of another
    // run.
    if (runJobs_ == jobs) {
      runJobs_.reset();
      runTools_.reset();
    }
  }
  state_.End();
  markEnded(gen);
}

void ThumbProcess::markStarted(uint64_t gen) {
  {
    std::lock_guard<std::mutex> l(waitMu_);
    startedGen_ = gen;
  }
  // Starters and stoppers share this condition variable, so waking just one could pick a thread
  // whose condition is still false.
  waitCv_.notify_all();
}

void ThumbProcess::markEnded(uint64_t gen) {
  {
    std::lock_guard<std::mutex> l(waitMu_);
    endedGen_ = gen;
  }
  waitCv_.notify_all();
}

}  // namespace localfile
