// Start-up of the service process: the process-wide objects and the start-up
// sequence that every invocation shares (console run, service run, "install"
// and "remove").
//
// The objects are created empty before main runs, filled once by Init on the
// main thread before any thread of the system's own starts, and then live
// until the process ends; later users reach them by reference.
#pragma once

#include <string>

#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "platform/base/Error.h"
#include "platform/drive/DriveProvider.h"
#include "process/SvcConf.h"

// The executable's folder, without a trailing separator; "./" until Init sets it.
extern std::string appCurPath;
extern std::string dbPath;        // appCurPath + "/dat/file.dat": the catalogue file
extern std::string imageConvert;  // appCurPath + "/bin/convert.exe": the image converter
extern std::string videoConvert;  // appCurPath + "/bin/ffmpeg.exe": the video tool
extern process::SvcConf appConf;  // the settings record
extern datalayer::VelmoraDB dbSQLIT;  // the catalogue; not open until Init opens it
extern localfile::ThumbProcess tProcess;  // the import engine; set up only with an open catalogue

// Runs start-up: the executable's folder, logging from conf/logs.xml (a
// configuration that cannot be used ends the process with exit code 1), the
// settings from conf/config.cfg, the default folders, the catalogue and the
// import engine. Returns the catalogue's open error, or none; start-up goes
// on without the catalogue when it cannot be opened.
Error Init();

// Init's steps after the first, for the executable's folder `folder` and the
// drives `drives` (tests pass a temporary folder and fake drives).
Error Init(const std::string& folder, platform::drive::DriveProvider& drives);
