/*
 * Turns a device number into a lasting file system name by joining the mount table with the
 * by-uuid links. Of answers from the cache known_ and, on a miss, has load rebuild it from both
 * sources. A device that is still missing is cached with an empty id, so asking for it again right
 * away reads nothing.
 */
#include "platform/drive/FileSystemIds.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <set>
#include <vector>

#include "platform/drive/MountTableDrives.h"
#include "platform/fs/FileSystem.h"

namespace platform::drive {

namespace {

// The UUIDs that /dev/disk/by-uuid gives the block devices, by device.
std::map<std::pair<uint32_t, uint32_t>, std::string> UuidLinks(const std::string& dir) {
  std::map<std::pair<uint32_t, uint32_t>, std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows the link to the device node, whose own number is st_rdev; st_dev would name the
    // file system holding the node.
    if (::stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    out[{major(st.st_rdev), minor(st.st_rdev)}] = name;
  }
  closedir(d);
  return out;
}

}  // namespace

FileSystemIds::FileSystemIds(std::string mountinfo, std::string byUuid)
    : mountinfo_(std::move(mountinfo)), byUuid_(std::move(byUuid)) {}

bool FileSystemIds::WeakType(const std::string& t) {
  static const std::set<std::string> weak = {"vfat", "msdos", "fat", "exfat", "ntfs", "fuseblk", "umsdos"};
  return weak.count(t) != 0 || t.rfind("fuse", 0) == 0 || IsNetworkType(t);
}

void FileSystemIds::load() {
  std::string text;
  // An Error tests true on failure; known_ then stays empty.
  if (fs::ReadFileChunks(mountinfo_, [&text](const char* data, size_t size) { text.append(data, size); }))
    return;
  const auto uuids = UuidLinks(byUuid_);
  for (const MountEntry& e : ParseMountInfo(text)) {
    const std::pair<uint32_t, uint32_t> dev{e.major, e.minor};
    if (known_.count(dev) != 0) continue;  // the first mount of a device names it
    FileSystemIdentity fsi;
    fsi.weak = WeakType(e.fs_type);
    auto u = uuids.find(dev);
    if (u != uuids.end()) {
      fsi.id = "uuid:" + u->second;
    } else if (e.source.rfind("/dev/", 0) == 0) {
      fsi.id = e.fs_type + ":" + e.source;
    } else {
      // A source such as "tmpfs" can be shared by several mounts; the mount point tells them
      // apart.
      fsi.id = e.fs_type + ":" + e.source + ":" + e.mount_point;
    }
    known_[dev] = fsi;
  }
}

FileSystemIdentity FileSystemIds::Of(uint32_t maj, uint32_t min) {
  auto it = known_.find({maj, min});
  if (it == known_.end()) {
    // Device numbers can be reused after replugging, so the old answers are dropped too.
    known_.clear();
    load();
    // Asked for once more only after the next reload.
    it = known_.emplace(std::make_pair(maj, min), FileSystemIdentity()).first;
  }
  return it->second;
}

}  // namespace platform::drive
