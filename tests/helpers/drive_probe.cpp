// Prints this computer's drive table and the chosen data drive, then runs
// start-up's settings steps on the settings file given as the argument:
//   drive <name> <type> <free MiB> <root>
//   choice <name>
//   thumb <ThumbRootPath>
//   upload <UploadPath>
#include <cstdio>
#include <vector>

#include "disk/diskinfo.h"
#include "platform/drive/MountTableDrives.h"
#include "process/DefaultFolders.h"
#include "process/SvcConf.h"
#include "util/datadrive.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: drive_probe CONFIG\n");
    return 2;
  }
  platform::drive::MountTableDrives drives;
  std::vector<platform::drive::Drive> table;
  if (Error err = drives.Drives(&table)) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  for (const auto& d : table) {
    uint64_t total = 0, free = 0;
    (void)disk::Win32DiskUsage(d.name, &total, &free, drives);  // a failed query reports 0 free
    std::printf("drive %s %u %llu %s\n", d.name.c_str(), d.type, static_cast<unsigned long long>(free),
                d.root.c_str());
  }
  std::printf("choice %s\n", util::GetMaxAvailableDiskLogicalDriver(drives).c_str());
  process::SvcConf conf;
  (void)conf.InitCfgFile(argv[1]);  // as at start-up: an unreadable file leaves the defaults to fill in
  process::autoSetSaveDataPath(conf, drives);
  std::printf("thumb %s\nupload %s\n", conf.ThumbRootPath().c_str(), conf.UploadPath().c_str());
  return 0;
}
