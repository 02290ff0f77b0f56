/*
 * Answers with stat and access alone and creates nothing, so a result describes only the moment of
 * the call. FolderUsable judges the folder itself when it exists, and otherwise climbs to the
 * nearest existing ancestor, where creation would have to begin.
 */
#include "platform/fs/FolderAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/Quote.h"

namespace platform::fs {

bool MayCreateIn(const std::string& parent) {
  struct stat st;
  // Adding an entry needs write permission on the folder and search permission to reach names in
  // it.
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

Error FolderUsable(const std::string& path) {
  const std::string shown = vlog::Quote(path);
  if (path.empty()) return Error("no folder is set");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return Errorf("%s is not a folder", shown.c_str());
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
      return Errorf("%s cannot be written: %s", shown.c_str(), std::strerror(errno));
    }
    return Error();
  }
  // Only a missing path starts the climb.
  if (errno != ENOENT) return Errorf("%s cannot be used: %s", shown.c_str(), std::strerror(errno));
  // Missing: the nearest parent that exists decides.
  std::string parent = path;
  for (;;) {
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    if (slash == std::string::npos) return Errorf("%s cannot be created: no parent folder", shown.c_str());
    // With only "/data" present, "/data/a/b/" loses its slash, then tries "/data/a" and "/data".
    parent = slash == 0 ? "/" : parent.substr(0, slash);
    if (::stat(parent.c_str(), &st) == 0) break;
    // The root is its own parent, so without this stop the climb would repeat forever.
    if (errno != ENOENT || parent == "/") {
      return Errorf("%s cannot be created: %s", shown.c_str(), std::strerror(errno));
    }
  }
  if (!S_ISDIR(st.st_mode)) return Errorf("%s cannot be created: %s is not a folder", shown.c_str(),
                                          vlog::Quote(parent).c_str());
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    return Errorf("%s cannot be created: %s: %s", shown.c_str(), vlog::Quote(parent).c_str(), std::strerror(errno));
  }
  return Error();
}

}  // namespace platform::fs
