#include "VLServiceStartup.h"

#include <cstdio>
#include <thread>

#include "platform/log/Log.h"
#include "platform/log/LogConfig.h"
#include "platform/process/SelfPath.h"

std::string appCurPath = "./";
std::string dbPath;
std::string imageConvert;
std::string videoConvert;

Error Init() {
  // 1. The executable's folder.
  std::string folder;
  if (Error err = platform::ExecutableFolder(&folder)) {
    // Logging is not configured yet: the error output is the only place.
    std::fprintf(stderr, "Init: %s; using the current folder\n", err.message().c_str());
    folder.assign(1, '.');
  }
  appCurPath = folder;

  // 2. Logging.
  vlog::ConfigureLoggingOrExit(appCurPath + "/conf/logs.xml", appCurPath);

  // 5. Catalogue.
  dbPath = appCurPath + "/dat/file.dat";

  // 6. Processor count.
  LOG_DEBUGF("main init,cpunum=%d.....", static_cast<int>(std::thread::hardware_concurrency()));

  // 7. Import engine.
  imageConvert = appCurPath + "/bin/convert.exe";
  videoConvert = appCurPath + "/bin/ffmpeg.exe";
  return Error();
}
