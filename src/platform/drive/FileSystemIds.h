// FileSystemIds: which file system holds a file, by a name that survives
// plugging the disk in elsewhere.
//
// A file's status names its device (major:minor), which changes with plug
// order. The mount table maps that device to its entry; the entry's identity
// is the file system's UUID where /dev/disk/by-uuid names the device, else
// its type and source ("vfat:/dev/sdb1"), and for a source that is no device
// node its mount point too ("tmpfs:tmpfs:/tmp"). An entry is "weak" when the
// file system's inode numbers or status-change times are not kept from one
// mount to the next (FAT, exFAT, NTFS through FUSE), or cannot be trusted
// (network and FUSE file systems): only size and modification time then tell
// that a file is unchanged.
//
// The table is read once and again only when a device not in it is asked
// for. Not safe for use from several threads at once: each user has its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace platform::drive {

struct FileSystemIdentity {
  std::string id;     // empty: the device is not in the mount table
  bool weak = false;  // inodes and status-change times are not to be relied on
};

class FileSystemIds {
 public:
  explicit FileSystemIds(std::string mountinfo = "/proc/self/mountinfo",
                         std::string byUuid = "/dev/disk/by-uuid");

  FileSystemIdentity Of(uint32_t major, uint32_t minor);

  // Whether a file system of type `fs_type` is weak (see above).
  static bool WeakType(const std::string& fs_type);

 private:
  void load();

  const std::string mountinfo_;
  const std::string byUuid_;
  std::map<std::pair<uint32_t, uint32_t>, FileSystemIdentity> known_;
};

}  // namespace platform::drive
