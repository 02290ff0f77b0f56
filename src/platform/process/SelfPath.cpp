/*
 * Finds the running executable through the /proc/self/exe link and cuts its path down to the
 * folder. ExecutableFolder passes on an error from ExecutablePath, and ProgramFolder turns either
 * error into ".".
 */
#include "platform/process/SelfPath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/log/Quote.h"

namespace platform {

Error ExecutablePath(std::string* path) {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Errorf("readlink /proc/self/exe: %s", std::strerror(errno));
    // readlink cuts a long target short without an error, so a full buffer may hold only part of
    // the path: 4096 bytes read into 4096 means another try with 8192.
    if (static_cast<size_t>(n) < buf.size()) {
      path->assign(buf.data(), static_cast<size_t>(n));
      return Error();
    }
    buf.resize(buf.size() * 2);
  }
}

Error ExecutableFolder(std::string* folder) {
  std::string path;
  if (Error err = ExecutablePath(&path)) return err;
  size_t sep = path.rfind(kPathSeparator);
  if (sep == std::string::npos) return Errorf("executable path %s has no folder", vlog::Quote(path).c_str());
  // The root folder keeps its separator; any other folder loses the trailing one.
  folder->assign(path, 0, sep == 0 ? 1 : sep);
  return Error();
}

std::string ProgramFolder() {
  std::string folder;
  if (ExecutableFolder(&folder)) return ".";
  return folder;
}

}  // namespace platform
