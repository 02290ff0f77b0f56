// Dir: one open folder, through which its entries are listed, examined,
// opened and removed by name, never by a path that the system resolves
// again.
//
// A folder opened below another (OpenBelow) must be a real folder: a
// symbolic link in its place is refused (O_NOFOLLOW | O_DIRECTORY). Entries
// are examined without following links (fstatat with AT_SYMLINK_NOFOLLOW),
// files are opened with O_NOFOLLOW and removed with unlinkat, so a link
// put in place between a check and the action is never followed: the
// action either fails or touches the link itself.
//
// Owns its descriptor: closed on destruction, never shared. Not
// thread-safe: its owner serialises every call. Errors carry the operation,
// the path and the system's message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/fs/File.h"

namespace platform::fs {

// What an entry is, as it stands (a link is a link).
enum class EntryKind { kRegular, kFolder, kLink, kOther };

struct EntryStatus {
  EntryKind kind = EntryKind::kOther;
  uint64_t size = 0;
  timespec modify_time{};
  dev_t device = 0;
  ino_t inode = 0;
};

class Dir {
 public:
  Dir() = default;
  ~Dir();
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  // Opens the folder at `path` (a link at `path` itself is followed: the
  // caller named it).
  static Error Open(const std::string& path, Dir* out);
  // Opens the folder `name` of this one; a link or anything but a folder is
  // refused.
  Error OpenBelow(const std::string& name, Dir* out) const;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // This folder's path joined with `name`, for messages.
  std::string PathOf(const std::string& name) const;

  // The names of the folder's entries ("." and ".." left out), in the order
  // the file system gives them.
  Error Names(std::vector<std::string>* names) const;
  // The status of entry `name`, without following a link.
  Error StatAt(const std::string& name, EntryStatus* status) const;
  // Opens the regular file `name` for reading; a link or anything but a
  // regular file is refused.
  Error OpenFileAt(const std::string& name, File* out) const;
  // Removes entry `name` (a link itself, never what it names; not a folder).
  Error RemoveAt(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform::fs
