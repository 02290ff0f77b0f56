/*
 * Fills empty folder settings with defaults below a base that the user can write to or, failing
 * that, the drive root. autoSetSaveDataPath finds the drive root, gathers the user's facts unless
 * they were passed in, lets DefaultFolderBase choose, and only then takes the settings lock.
 */
#include "process/DefaultFolders.h"

#include "disk/diskinfo.h"
#include "platform/fs/FolderAccess.h"
#include "platform/fs/Path.h"
#include "platform/process/UserHome.h"
#include "util/datadrive.h"

namespace process {

std::string DefaultFolderBase(const std::string& root, const FolderUserFacts& user) {
  if (user.root || user.may_create_at_root || user.home.empty()) return root;
  std::string home = user.home;
  while (!home.empty() && home.back() == platform::kPathSeparator) home.pop_back();
  return home;
}

FolderUserFacts ThisProcessFolderFacts(const std::string& root) {
  FolderUserFacts f;
  f.root = platform::RunningAsRoot();
  // The caller strips trailing separators, so "/" arrives here as an empty string and is turned
  // back for the check.
  f.may_create_at_root = platform::fs::MayCreateIn(root.empty() ? platform::kPathSeparatorStr : root);
  f.home = platform::HomeFolder();
  return f;
}

void autoSetSaveDataPath(SvcConf& conf, platform::drive::DriveProvider& drives, const FolderUserFacts* user) {
  std::string drive = util::GetMaxAvailableDiskLogicalDriver(drives);
  std::string root = drive.empty() ? std::string() : disk::DriveRootPath(drive, drives);
  while (!root.empty() && root.back() == platform::kPathSeparator) root.pop_back();
  // A drive's root belongs to root: a user's service goes below its home
  // folder when it may not create there.
  const FolderUserFacts facts = user ? *user : ThisProcessFolderFacts(root);
  root = DefaultFolderBase(root, facts);

  // From here on the settings are reached through `held` alone, so no other thread can set a path
  // between the test for empty and the save.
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
  // The setters change only the values in memory; these calls put them into the document, and
  // Flush then writes it to disk.
  held.SaveConfValue("Main", "ThumbRootPath", held.ThumbRootPath());
  held.SaveConfValue("Main", "UploadPath", held.UploadPath());
  held.Flush();
}

}  // namespace process
