// Directory-tree walk in name order.
//
// WalkTree visits the start path first, then, for a folder, its entries
// sorted by name in byte order, descending into each sub-folder before going
// on to the next name (depth first). The start path is followed when it is a
// symbolic link: its status is its target's, and a link to a folder is walked
// as that folder (through the link's path). Every link below it is reported as
// what it is (its own status, never its target's) and never followed.
//
// Paths handed to the callback: the start path exactly as given; every entry
// below it as its folder's path and its name joined by one separator and
// cleaned (no doubled separators, no "." or ".." segments, no trailing
// separator), so a clean start path is a prefix of every path below it.
//
// Errors go to the callback rather than ending the walk by themselves:
//   - the start path's status cannot be read (a link whose target is gone
//     included): one call, status absent;
//   - a folder whose entries cannot be listed: a second call for that folder,
//     with its status and the error (none of its entries is visited);
//   - an entry whose status cannot be read: one call, status absent.
// The callback decides whether to go on. Returning kStop ends the whole walk
// at once, and WalkTree then returns kStop; otherwise it returns kContinue.
//
// The walk holds no state between calls and may run on any thread. Each
// folder's names are read once, when the walk enters it; an entry that
// vanishes before the walk reaches it is reported as unreadable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform {

// The status of one path as the walk read it (lstat-like below the start path:
// a link is a link).
struct WalkStatus {
  mode_t mode = 0;         // file type and permission bits, as st_mode
  int64_t size = 0;        // size in bytes
  int64_t mtime_sec = 0;   // modification time, seconds since 1970 (UTC)
  int64_t mtime_nsec = 0;
  bool has_btime = false;  // birth time known (the file system reports it)
  int64_t btime_sec = 0;   // birth time, seconds since 1970 (UTC)
  int64_t btime_nsec = 0;

  bool IsDir() const;
  bool IsSymlink() const;
  bool IsRegular() const;
};

enum class WalkControl { kContinue, kStop };

// `status` is null when the path's status could not be read; `err` is empty
// unless the walk met an error for this path.
using WalkFunc =
    std::function<WalkControl(const std::string& path, const WalkStatus* status, const Error& err)>;

WalkControl WalkTree(const std::string& root, const WalkFunc& fn);

// The names in folder `dir` but "." and "..", sorted by byte value.
Error ListFolderNames(const std::string& dir, std::vector<std::string>* names);

// Joins `dir` and `name` with one separator and cleans the result (see above).
std::string WalkJoin(const std::string& dir, const std::string& name);

// Lexical clean of a path: collapses doubled separators, drops "." segments,
// resolves ".." against the segment before it, drops a trailing separator.
// "" becomes ".".
std::string WalkCleanPath(const std::string& path);

}  // namespace platform
