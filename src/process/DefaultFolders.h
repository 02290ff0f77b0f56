// Default folders for empty folder settings.
#pragma once

#include <string>

#include "platform/drive/DriveProvider.h"
#include "process/SvcConf.h"

namespace process {

// Who the service runs as, as far as the default folders care.
struct FolderUserFacts {
  bool root = false;             // a root service keeps the drive root
  bool may_create_at_root = false;  // the user may create folders in the drive's root
  std::string home;              // the user's home folder; empty when it has none
};

// The folder below which the defaults go: the drive root `root` for a root
// service or where the user may create there, else the user's home folder
// (whether or not it lies on that drive), else the drive root after all.
std::string DefaultFolderBase(const std::string& root, const FolderUserFacts& user);

// The facts of this process for the drive root `root`.
FolderUserFacts ThisProcessFolderFacts(const std::string& root);

// Chooses the default data drive (at every call, also when both settings are
// set); an empty ThumbRootPath becomes "<base>/VelmoraThumb" and an empty
// UploadPath "<base>/Velmora", where <base> is DefaultFolderBase of the
// drive's root ("/" when no drive qualifies) and `user` (empty: this
// process's facts). When either was empty, both values are saved under
// "Main" and the settings file is written; failures there are logged by
// SvcConf. The folders are not created here. Holds the settings lock throughout.
void autoSetSaveDataPath(SvcConf& conf,
                         platform::drive::DriveProvider& drives = platform::drive::SystemDrives(),
                         const FolderUserFacts* user = nullptr);

}  // namespace process
