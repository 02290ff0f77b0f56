/*
 * Walks a tree by recursion and provides the path cleaning the walk relies on. WalkTree reads the
 * start path's status and hands it to WalkFolder, which calls the callback, lists the folder
 * through ReadNames, builds each child path with WalkJoin and recurses with the child's own
 * status. kStop travels back up through the return value of every level, so each caller must test
 * it. ReadNames closes its folder before the descent begins, so a deep tree holds no chain of open
 * descriptors.
 */
#include "platform/walk/Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/log/Quote.h"

namespace platform {

bool WalkStatus::IsDir() const { return S_ISDIR(mode); }
bool WalkStatus::IsSymlink() const { return S_ISLNK(mode); }
bool WalkStatus::IsRegular() const { return S_ISREG(mode); }

namespace {

// The status of `path` itself, or of what it points to when `follow` is set.
Error StatusOf(const std::string& path, bool follow, WalkStatus* out) {
  struct statx sx;
  std::memset(&sx, 0, sizeof sx);
  if (statx(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
            STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    // errno is copied first, since building the message may itself change it.
    int e = errno;
    return SystemError(std::string(follow ? "stat " : "lstat ") + vlog::Quote(path) + ": " + std::strerror(e), e);
  }
  *out = WalkStatus();
  out->mode = sx.stx_mode;
  out->size = static_cast<int64_t>(sx.stx_size);
  out->mtime_sec = sx.stx_mtime.tv_sec;
  out->mtime_nsec = sx.stx_mtime.tv_nsec;
  // The file system may not report a birth time; stx_mask tells whether it did, and without that
  // bit the btime fields stay 0.
  if (sx.stx_mask & STATX_BTIME) {
    out->has_btime = true;
    out->btime_sec = sx.stx_btime.tv_sec;
    out->btime_nsec = sx.stx_btime.tv_nsec;
  }
  return Error();
}

// All names in the folder but "." and "..", sorted by byte value.
Error ReadNames(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    int e = errno;
    return SystemError("open " + vlog::Quote(dir) + ": " + std::strerror(e), e);
  }
  Error err;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call. After a failure the names read so far stay in the list, sorted,
    // beside the error.
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) {
      if (errno != 0) {
        int e = errno;
        err = SystemError("readdirent " + vlog::Quote(dir) + ": " + std::strerror(e), e);
      }
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names->emplace_back(ent->d_name);
  }
  closedir(d);
  // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp).
  std::sort(names->begin(), names->end());
  return err;
}

WalkControl WalkFolder(const std::string& path, const WalkStatus& st, const WalkFunc& fn) {
  if (fn(path, &st, Error()) == WalkControl::kStop) return WalkControl::kStop;
  if (!st.IsDir()) return WalkControl::kContinue;

  std::vector<std::string> names;
  Error err = ReadNames(path, &names);
  // The callback's answer becomes the folder's result: kContinue lets the parent go on with the
  // next sibling.
  if (err) return fn(path, &st, err);

  for (const std::string& name : names) {
    std::string child = WalkJoin(path, name);
    WalkStatus cst;
    // Since links are not followed, a link to a folder has a link's mode, fails IsDir in the
    // recursive call and is reported without descent.
    Error serr = StatusOf(child, /*follow=*/false, &cst);
    if (serr) {
      if (fn(child, nullptr, serr) == WalkControl::kStop) return WalkControl::kStop;
      continue;
    }
    if (WalkFolder(child, cst, fn) == WalkControl::kStop) return WalkControl::kStop;
  }
  return WalkControl::kContinue;
}

}  // namespace

Error ListFolderNames(const std::string& dir, std::vector<std::string>* names) { return ReadNames(dir, names); }

WalkControl WalkTree(const std::string& root, const WalkFunc& fn) {
  WalkStatus st;
  Error err = StatusOf(root, /*follow=*/true, &st);
  if (err) return fn(root, nullptr, err);
  return WalkFolder(root, st, fn);
}

// Works on the text alone and never looks at the disk. "a//b/../c/" gives the segments a, b, "..",
// c; ".." removes b, and the result is "a/c". "/../x" becomes "/x", "../x" stays as it is, and
// "a/.." leaves nothing and becomes ".".
std::string WalkCleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(seg);  // a relative path keeps leading ".."
      }
      continue;  // ".." above the root stays at the root
    }
    parts.push_back(std::move(seg));
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return std::string(1, '.');
  return out;
}

std::string WalkJoin(const std::string& dir, const std::string& name) {
  // Without this case the added separator would turn a relative name into a path from the root.
  if (dir.empty()) return WalkCleanPath(name);
  return WalkCleanPath(dir + "/" + name);
}

}  // namespace platform
