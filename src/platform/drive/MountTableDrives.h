// MountTableDrives: the drives of this computer, read from the mount table.
//
// A drive is one device (major:minor in /proc/self/mountinfo) at its first
// visible mount point that is a folder. Every mount of the device holding
// "/" is "C:" with root "/"; the other devices get "D:" to "Z:" in mount-table
// order. A bind mount is never a second drive. Pseudo file systems (proc,
// sysfs, cgroup, devpts, overlay and the like) are not drives.
// Types: network file systems are remote, iso9660/udf optical, tmpfs/ramfs
// RAM disks; block devices are removable when sysfs says so, else fixed.
// Free space is statvfs's f_bavail * f_frsize.
//
// The table is read afresh at every query; the object holds no state beyond
// its two configuration paths.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/drive/DriveProvider.h"

namespace platform::drive {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;  // escapes (\040 etc.) decoded
  std::string fs_type;
  std::string source;
};

struct Drive {
  std::string name;  // "C:" ...
  std::string root;  // mount point
  uint32_t type = kDriveUnknown;
  unsigned major = 0;
  unsigned minor = 0;
};

// True for the file system types that are reached over a network.
bool IsNetworkType(const std::string& fs_type);

// Parses the text of a mountinfo file; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// Builds the drive table from parsed entries. `root_major:root_minor` is the
// device holding "/"; `is_dir` tells whether a mount point is a folder;
// `type_of` gives an entry's drive type, kDriveUnknown for a pseudo file
// system.
std::vector<Drive> BuildDriveTable(const std::vector<MountEntry>& entries, unsigned root_major,
                                   unsigned root_minor, const std::function<bool(const std::string&)>& is_dir,
                                   const std::function<uint32_t(const MountEntry&)>& type_of);

class MountTableDrives : public DriveProvider {
 public:
  explicit MountTableDrives(std::string mountinfo = "/proc/self/mountinfo", std::string sysfs = "/sys");

  Error LogicalDrives(uint32_t* mask) override;
  Error GetDriveType(const std::string& name, uint32_t* type) override;
  bool GetDiskFreeSpace(const std::string& name, uint64_t* free_to_caller, uint64_t* total,
                        uint64_t* total_free) override;
  std::string DriveRoot(const std::string& name) override;

  // The current drive table.
  Error Drives(std::vector<Drive>* drives) const;
  // Drive type of one mount-table entry.
  uint32_t TypeOf(const MountEntry& entry) const;

 private:
  Error Find(const std::string& name, Drive* drive) const;

  const std::string mountinfo_;
  const std::string sysfs_;
};

}  // namespace platform::drive
