#include "localfile/fileprocess.h"

#include <cstdio>
#include <system_error>

#include "platform/fault/FaultGuard.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"

namespace localfile {

ThumbProcess::ThumbProcess(const ThumbProcess& other) { copySetUp(other); }

ThumbProcess& ThumbProcess::operator=(const ThumbProcess& other) {
  if (this == &other) return *this;
  (void)StopLoadFiles();  // never fails; it only waits for a running import to end
  joinWorker();
  copySetUp(other);
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_ = LoadProgress();
  return *this;
}

ThumbProcess::~ThumbProcess() {
  (void)StopLoadFiles();  // never fails; it only waits for a running import to end
  joinWorker();
}

void ThumbProcess::copySetUp(const ThumbProcess& other) {
  database = other.database;
  AppCurPath = other.AppCurPath;
  TObj = other.TObj;
  ExivDll = other.ExivDll;
  appConf = other.appConf;
  ImageConvert = other.ImageConvert;
  VideoConvert = other.VideoConvert;
}

void ThumbProcess::Init(const std::string& imageConvert, const std::string& videoConvert,
                        process::SvcConf& conf, datalayer::VelmoraDB& db) {
  database = &db;
  appConf = &conf;
  ImageConvert = imageConvert;
  VideoConvert = videoConvert;
  TObj.Init(imageConvert, videoConvert);
  ExivDll.Init();
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_ = LoadProgress();
}

bool ThumbProcess::claim(int64_t reason, const std::string& root, const std::string& sub,
                         uint64_t* gen) {
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  if (p_.Running()) return false;
  p_.TPState = kLoadStarted;
  p_.IsStopProcess = false;
  p_.StartReason = reason;
  p_.SrcRootPath = root;
  p_.SrcSubPath = sub;
  *gen = ++claimedGen_;
  return true;
}

Error ThumbProcess::StartLoadFiles(int64_t startReason, const std::string& srcRootPath,
                                   const std::string& srcSubPath) {
  if (!IsSetUp()) return Errorf("Fail to StartLoadFiles, the import engine is not set up");
  Error perr = CheckLoadPaths(srcRootPath, srcSubPath);
  if (perr) {
    LOG_WARNING(perr.message());
    return perr;
  }
  uint64_t gen = 0;
  if (!claim(startReason, srcRootPath, srcSubPath, &gen))
    return Errorf("Fail to StartStartLoadFiles, Because It is running!");

  std::printf("go processLoadFiles\n");
  std::fflush(stdout);

  {
    std::lock_guard<std::mutex> w(workerMu_);
    // The previous run has passed its end step; its thread is finishing.
    if (worker_.joinable()) worker_.join();
    try {
      worker_ = std::thread([this, gen] { loadFilesThread(gen); });
    } catch (const std::system_error& e) {
      LOG_ERRORF("StartLoadFiles: cannot start the import thread: %s", e.what());
      endLoadFiles(gen);
      {
        std::lock_guard<std::mutex> l(waitMu_);
        startedGen_ = gen;
      }
      waitCv_.notify_all();
      return Errorf("Fail to StartLoadFiles: cannot start the import thread: %s", e.what());
    }
  }

  std::unique_lock<std::mutex> l(waitMu_);
  waitCv_.wait(l, [&] { return startedGen_ >= gen; });
  return Error();
}

Error ThumbProcess::StopLoadFiles() {
  uint64_t gen = 0;
  bool active = false;
  {
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    if (p_.Running()) {
      p_.IsStopProcess = true;
      active = true;
    }
    gen = claimedGen_;
  }
  if (active) waitRunEnded(gen);
  if (stopHook_) stopHook_();
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  // Only the run this call saw: a run claimed meanwhile keeps its reason.
  if (claimedGen_ == gen && !p_.Running()) p_.StartReason = 0;
  return Error();
}

bool ThumbProcess::IsStartLoadFiles() const {
  std::shared_lock<std::shared_mutex> lock(PSRWMutex);
  return p_.Running();
}

LoadProgress ThumbProcess::GetProgress() const {
  std::shared_lock<std::shared_mutex> lock(PSRWMutex);
  return p_;
}

std::string ThumbProcess::TaskResultFile() const {
  const std::string path = AppCurPath + "/dfile/dfile.json";
  return platform::fs::Exists(path) ? path : std::string();
}

void ThumbProcess::waitRunEnded(uint64_t gen) {
  std::unique_lock<std::mutex> l(waitMu_);
  waitCv_.wait(l, [&] { return endedGen_ >= gen; });
}

void ThumbProcess::joinWorker() {
  std::lock_guard<std::mutex> w(workerMu_);
  if (worker_.joinable()) worker_.join();
}

void ThumbProcess::loadFilesThread(uint64_t gen) {
  beginLoadFiles(gen);
  try {
    platform::RunGuarded("recoverLoadFiles", [this] { processLoadFiles(); });
  } catch (...) {
    // The guard never throws; this only keeps the end step certain.
  }
  endLoadFiles(gen);
}

void ThumbProcess::beginLoadFiles(uint64_t gen) {
  {
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    p_.TPState = kLoadStarted;
    p_.TotalMediaFiles = p_.ProcMediaFiles = 0;
    p_.TotalImageFiles = p_.TotalVideoFiles = p_.TotalAudioFiles = 0;
    p_.TotalUnknownFiles = p_.ProcUnknownFiles = 0;
    p_.TotalDirs = 0;
    p_.FailedFiles = 0;
  }
  {
    std::lock_guard<std::mutex> l(waitMu_);
    startedGen_ = gen;
  }
  waitCv_.notify_all();
}

void ThumbProcess::endLoadFiles(uint64_t gen) {
  {
    // One hold: nobody sees the run finished with its reason still set, nor
    // an idle engine with a stale reason.
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    p_.StartReason = 0;
    p_.TPState = kLoadFinished;
    p_.IsStopProcess = false;
  }
  {
    std::lock_guard<std::mutex> l(waitMu_);
    endedGen_ = gen;
  }
  waitCv_.notify_all();
}

void ThumbProcess::setState(int64_t state) {
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_.TPState = state;
}

void ThumbProcess::addCounter(int64_t LoadProgress::*counter, int64_t n) {
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_.*counter += n;
}

void ThumbProcess::setName(std::string LoadProgress::*field, const std::string& value) {
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_.*field = value;
}

bool ThumbProcess::stopRequested() const {
  std::shared_lock<std::shared_mutex> lock(PSRWMutex);
  return p_.IsStopProcess;
}

}  // namespace localfile
