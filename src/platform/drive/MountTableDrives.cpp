/*
 * Builds a table of lettered drives from the kernel's mount table and answers drive queries from
 * it. Drives reads the text, ParseMountInfo splits it into entries, and BuildDriveTable picks the
 * drives, asking TypeOf for their kind. Queries by name go through Find, which builds a new table
 * per call, so a letter can move to another device between two calls when mounts change.
 * LogicalDrives uses the table directly.
 */
#include "platform/drive/MountTableDrives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "platform/fs/FileSystem.h"

namespace platform::drive {

namespace {

// Mount points in mountinfo escape blank, tab, line feed and backslash as
// three octal digits.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Three octal digits must follow the backslash: "\040" gives 0<<6 | 4<<3 | 0 = 32, a blank.
    // Anything else is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char* p = s.c_str() + i + 1;
      if (p[0] >= '0' && p[0] <= '7' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
        out += static_cast<char>(((p[0] - '0') << 6) | ((p[1] - '0') << 3) | (p[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

const std::set<std::string>& NetworkTypes() {
  static const std::set<std::string> types = {
      "nfs",  "nfs4",      "cifs",      "smb3",     "smbfs",      "ncpfs",       "afs",
      "ceph", "glusterfs", "9p",        "davfs",    "fuse.sshfs", "fuse.rclone", "fuse.s3fs",
      "coda", "lustre",    "fuse.davfs2"};
  return types;
}

// The whole of a small file, read through the file layer (close-on-exec).
Error ReadText(const std::string& path, std::string* text) {
  text->clear();
  return fs::ReadFileChunks(path, [text](const char* data, size_t size) { text->append(data, size); });
}

bool ReadFlag(const std::string& path, bool* value) {
  std::string text;
  if (ReadText(path, &text)) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  *value = v != 0;
  return true;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int LetterIndex(const std::string& name) {
  if (name.size() != 2 || name[1] != ':' || name[0] < 'A' || name[0] > 'Z') return -1;
  return name[0] - 'A';
}

}  // namespace

bool IsNetworkType(const std::string& fs_type) { return NetworkTypes().count(fs_type) != 0; }

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string word;
    while (fields >> word) f.push_back(word);
    size_t dash = 0;
    // Fields 0 to 5 are fixed and the optional ones after them vary in number, so the dash has to
    // be searched for. In "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" it is field 7, the type 8
    // and the source 9.
    for (size_t i = 6; i < f.size(); ++i) {
      if (f[i] == "-") {
        dash = i;
        break;
      }
    }
    if (dash == 0 || dash + 1 >= f.size()) continue;
    MountEntry e;
    if (std::sscanf(f[2].c_str(), "%u:%u", &e.major, &e.minor) != 2) continue;
    // Decoded only after the split, or a blank in a folder name would cut the field in two.
    e.mount_point = Unescape(f[4]);
    e.fs_type = f[dash + 1];
    e.source = dash + 2 < f.size() ? Unescape(f[dash + 2]) : "";
    entries.push_back(std::move(e));
  }
  return entries;
}

// Gives out letters in table order. With 8:2 as root, the mounts 8:2 on /, 8:1 on /boot, 8:17 on
// /media and 8:1 again on /srv yield C: at /, D: at /boot and E: at /media; the last mount is
// skipped because its device was seen.
std::vector<Drive> BuildDriveTable(const std::vector<MountEntry>& entries, unsigned root_major,
                                   unsigned root_minor, const std::function<bool(const std::string&)>& is_dir,
                                   const std::function<uint32_t(const MountEntry&)>& type_of) {
  // A later mount at the same path hides the earlier one.
  std::map<std::string, size_t> last_at;
  for (size_t i = 0; i < entries.size(); ++i) last_at[entries[i].mount_point] = i;

  std::vector<Drive> drives;
  std::set<std::pair<unsigned, unsigned>> seen;
  bool have_root = false;
  char next = 'D';
  for (size_t i = 0; i < entries.size(); ++i) {
    const MountEntry& e = entries[i];
    auto dev = std::make_pair(e.major, e.minor);
    if (e.major == root_major && e.minor == root_minor) {
      if (!have_root) {
        // The root device gets a drive even when its type is unknown, and its folder is "/"
        // whichever of its mounts comes first.
        drives.push_back(Drive{"C:", "/", type_of(e) == kDriveUnknown ? kDriveFixed : type_of(e), e.major, e.minor});
        have_root = true;
      }
      continue;
    }
    if (seen.count(dev) || last_at[e.mount_point] != i) continue;
    uint32_t type = type_of(e);
    if (type == kDriveUnknown || !is_dir(e.mount_point)) continue;
    // Marked only after passing the tests, so a device first mounted on a single file can still
    // get its letter from a later folder mount.
    seen.insert(dev);
    // D: to Z: is 23 letters; further devices are left out, but the loop goes on because the root
    // entry may still come.
    if (next > 'Z') continue;
    drives.push_back(Drive{std::string(1, next) + ":", e.mount_point, type, e.major, e.minor});
    ++next;
  }
  return drives;
}

MountTableDrives::MountTableDrives(std::string mountinfo, std::string sysfs)
    : mountinfo_(std::move(mountinfo)), sysfs_(std::move(sysfs)) {}

uint32_t MountTableDrives::TypeOf(const MountEntry& e) const {
  if (NetworkTypes().count(e.fs_type)) return kDriveRemote;
  if (e.fs_type == "iso9660" || e.fs_type == "udf") return kDriveCdrom;
  if (e.fs_type == "tmpfs" || e.fs_type == "ramfs") return kDriveRamdisk;
  // The sysfs entry is a link into the device tree, and ".." is resolved after following it, so
  // for partition 8:1 the second path below reaches its disk's flag. With neither flag readable
  // the drive counts as fixed.
  std::string dev = sysfs_ + "/dev/block/" + std::to_string(e.major) + ":" + std::to_string(e.minor);
  if (e.major != 0 && IsDir(dev)) {
    bool removable = false;
    // A partition carries no flag of its own: its disk's folder is the parent.
    if (!ReadFlag(dev + "/removable", &removable)) ReadFlag(dev + "/../removable", &removable);
    return removable ? kDriveRemovable : kDriveFixed;
  }
  // File systems that span devices (btrfs, zfs) report an anonymous device
  // number but name their block device as the source.
  if (e.source.rfind("/dev/", 0) == 0 && e.fs_type != "devtmpfs") return kDriveFixed;
  return kDriveUnknown;
}

Error MountTableDrives::Drives(std::vector<Drive>* drives) const {
  std::string text;
  if (Error err = ReadText(mountinfo_, &text)) return err;
  struct stat root;
  if (::stat("/", &root) != 0) return Errorf("stat /: %s", std::strerror(errno));
  *drives = BuildDriveTable(ParseMountInfo(text), major(root.st_dev), minor(root.st_dev), IsDir,
                            [this](const MountEntry& e) { return TypeOf(e); });
  return Error();
}

Error MountTableDrives::Find(const std::string& name, Drive* drive) const {
  std::vector<Drive> drives;
  if (Error err = Drives(&drives)) return err;
  for (const Drive& d : drives) {
    if (d.name == name) {
      *drive = d;
      return Error();
    }
  }
  return Errorf("drive %s not present", name.c_str());
}

Error MountTableDrives::LogicalDrives(uint32_t* mask) {
  std::vector<Drive> drives;
  if (Error err = Drives(&drives)) return err;
  uint32_t m = 0;
  for (const Drive& d : drives) {
    int idx = LetterIndex(d.name);
    // C: and D: alone set bits 2 and 3, a mask of 12.
    if (idx >= 0) m |= 1u << idx;
  }
  *mask = m;
  return Error();
}

// A failed Find, whether the name is absent or the table unreadable, becomes kDriveNoRootDir, so
// this returns no error.
Error MountTableDrives::GetDriveType(const std::string& name, uint32_t* type) {
  Drive d;
  *type = Find(name, &d) ? kDriveNoRootDir : d.type;
  return Error();
}

bool MountTableDrives::GetDiskFreeSpace(const std::string& name, uint64_t* free_to_caller, uint64_t* total,
                                        uint64_t* total_free) {
  *free_to_caller = *total = *total_free = 0;
  Drive d;
  if (Find(name, &d)) return false;
  struct statvfs vfs;
  // The counts are in units of f_frsize. f_bavail leaves out blocks reserved for the superuser, so
  // free_to_caller can be below total_free.
  if (statvfs(d.root.c_str(), &vfs) != 0) return false;
  *free_to_caller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *total_free = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  return true;
}

std::string MountTableDrives::DriveRoot(const std::string& name) {
  Drive d;
  if (Find(name, &d)) return "";
  return d.root;
}

DriveProvider& SystemDrives() {
  // Created on first use, which C++ guards against concurrent callers, and not deleted, so the
  // reference stays valid while static objects are destroyed at exit.
  static MountTableDrives* drives = new MountTableDrives();
  return *drives;
}

}  // namespace platform::drive
