/*
 * Replaces files through a temporary sibling and a rename, and creates chains of folders. The
 * order write, mode, fsync, close, rename matters: the first failure skips the later steps, except
 * close, which runs regardless so that the descriptor is not leaked.
 */
#include "platform/atomicfile/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Error WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errorf("write: %s", std::strerror(errno));
    }
    // write may take fewer bytes than asked: after 4096 of 10000, the next call starts at offset
    // 4096.
    done += static_cast<size_t>(n);
  }
  return Error();
}

}  // namespace

Error WriteFileAtomically(const std::string& path, const std::string& content) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Errorf("open %s: is a directory", path.c_str());

  // Same folder as the target, since rename cannot cross file systems.
  std::string tmpl = path + ".tmp.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Errorf("open %s: %s", path.c_str(), std::strerror(errno));
  const std::string tmp(name.data());

  Error err = WriteAll(fd, content);
  // mkostemp creates the file with mode 0600; fchmod is not subject to the umask.
  if (!err && ::fchmod(fd, 0644) != 0) err = Errorf("chmod: %s", std::strerror(errno));
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (!err && ::fsync(fd) != 0) err = Errorf("fsync: %s", std::strerror(errno));
  if (::close(fd) != 0 && !err) err = Errorf("close: %s", std::strerror(errno));
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0)
    err = Errorf("rename %s: %s", path.c_str(), std::strerror(errno));
  if (err) {
    ::unlink(tmp.c_str());
    return Errorf("write %s: %s", path.c_str(), err.message().c_str());
  }
  // Make the rename itself durable.
  int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Error();
}

Error MakeFolders(const std::string& path) {
  if (path.empty()) return Errorf("mkdir: empty path");
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    i = j + 1;
    if (cur.empty()) continue;  // the leading "/"
    // For "/a/b" this makes "/a", then "/a/b". EEXIST also covers a plain file, so the stat below
    // checks the final path.
    if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
      return Errorf("mkdir %s: %s", cur.c_str(), std::strerror(errno));
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Errorf("mkdir %s: not a directory", path.c_str());
  return Error();
}

}  // namespace platform
