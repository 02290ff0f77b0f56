#include "process/DefaultFolders.h"

#include "disk/diskinfo.h"
#include "platform/fs/Path.h"
#include "util/datadrive.h"

namespace process {

void autoSetSaveDataPath(SvcConf& conf, platform::drive::DriveProvider& drives) {
  std::string drive = util::GetMaxAvailableDiskLogicalDriver(drives);
  std::string root = drive.empty() ? std::string() : disk::DriveRootPath(drive, drives);
  while (!root.empty() && root.back() == platform::kPathSeparator) root.pop_back();

  SvcConf::Locked held(conf);
  bool changed = false;
  if (held.ThumbRootPath().empty()) {
    held.SetThumbRootPath(root + platform::kPathSeparatorStr + "VelmoraThumb");
    changed = true;
  }
  if (held.UploadPath().empty()) {
    held.SetUploadPath(root + platform::kPathSeparatorStr + "Velmora");
    changed = true;
  }
  if (!changed) return;
  held.SaveConfValue("Main", "ThumbRootPath", held.ThumbRootPath());
  held.SaveConfValue("Main", "UploadPath", held.UploadPath());
  held.Flush();
}

}  // namespace process
