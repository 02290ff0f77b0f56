#include "VLServiceStartup.h"

#include <cstdio>
#include <thread>

#include "platform/log/Log.h"
#include "platform/log/LogConfig.h"
#include "platform/process/SelfPath.h"
#include "process/DefaultFolders.h"

std::string appCurPath = "./";
std::string dbPath;
std::string imageConvert;
std::string videoConvert;
process::SvcConf appConf;
datalayer::VelmoraDB dbSQLIT;
localfile::ThumbProcess tProcess;

Error Init() {
  std::string folder;
  if (Error err = platform::ExecutableFolder(&folder)) {
    // Logging is not configured yet: the error output is the only place.
    std::fprintf(stderr, "Init: %s; using the current folder\n", err.message().c_str());
    folder.assign(1, '.');
  }
  return Init(folder, platform::drive::SystemDrives());
}

Error Init(const std::string& folder, platform::drive::DriveProvider& drives) {
  // 1. The executable's folder.
  appCurPath = folder;
  // The progress call finds the duplicate-file report below it, also when
  // the catalogue (and with it the engine's set-up) is missing.
  tProcess.AppCurPath = appCurPath;

  // 2. Logging; a configuration that cannot be used ends the process here.
  vlog::ConfigureLoggingOrExit(appCurPath + "/conf/logs.xml", appCurPath);

  // 3. Settings. A missing or unreadable file is logged by SvcConf and leaves
  // both folders empty, so both get defaults below (and the file is not written).
  appConf.InitValue();
  (void)appConf.InitCfgFile(appCurPath + "/conf/config.cfg");  // logged there; defaults fill in below

  // 4. Default folders for empty settings.
  process::autoSetSaveDataPath(appConf, drives);

  // 5. Catalogue. Without it the service still runs: every catalogue
  // operation then answers the not-open error to its caller.
  dbPath = appCurPath + "/dat/file.dat";
  dbSQLIT.SetKeyBase(appCurPath);
  if (Error err = dbSQLIT.Init(dbPath)) {
    LOG_ERROR(err.message());
    return err;
  }

  // 6. Processor count.
  LOG_DEBUGF("main init,cpunum=%d.....", static_cast<int>(std::thread::hardware_concurrency()));

  // 7. Import engine.
  imageConvert = appCurPath + "/bin/convert.exe";
  videoConvert = appCurPath + "/bin/ffmpeg.exe";
  tProcess.Init(imageConvert, videoConvert, appConf, dbSQLIT);
  tProcess.AppCurPath = appCurPath;
  return Error();
}
