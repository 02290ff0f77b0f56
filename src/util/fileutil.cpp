/*
 * Wraps the platform file system for existence and status and adds two helpers that work on a
 * path's text; only ChangeFileType alters the disk.
 */
#include "util/fileutil.h"

#include <algorithm>

#include "platform/log/Log.h"

namespace util {

bool FileIsExist(const std::string& path) { return platform::fs::Exists(path); }

bool FileIsExistEx(const std::string& path, platform::fs::FileStatus* status) {
  return platform::fs::Stat(path, status).ok();
}

bool IsFilePathEqualFold(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  std::replace(x.begin(), x.end(), '\\', '/');
  std::replace(y.begin(), y.end(), '\\', '/');
  return x == y;
}

std::string ChangeFileType(const std::string& path, const std::string& ext) {
  // A dot counts only inside the last component: in "/a.b/c" it is at 2, before name_start 5, so
  // ".ext" is appended.
  size_t name_start = path.find_last_of("/\\");
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = path.rfind('.');
  std::string target = (dot != std::string::npos && dot >= name_start) ? path.substr(0, dot + 1) + ext
                                                                          : path + "." + ext;
  // This also covers a file that already has the extension, where target equals path.
  if (platform::fs::Exists(target)) return target;
  if (Error err = platform::fs::RenameNoReplace(path, target)) {
    LOG_ERROR(err.message());
  }
  return target;
}

}  // namespace util
