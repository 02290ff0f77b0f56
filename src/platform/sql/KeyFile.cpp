#include "platform/sql/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/rand.h>

#include "platform/fs/FileSystem.h"
#include "platform/log/Quote.h"

namespace sql {

Error ReadKeyFile(const std::string& path, std::string* key, bool* present) {
  key->clear();
  *present = false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT) return Error();
    return Errorf("catalogue key file %s: %s", vlog::Quote(path).c_str(), std::strerror(e));
  }
  *present = true;
  if (!S_ISREG(st.st_mode)) return Errorf("catalogue key file %s is not a regular file", vlog::Quote(path).c_str());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return Errorf("catalogue key file %s: %s", vlog::Quote(path).c_str(), std::strerror(e));
  }
  char buf[80];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  std::string text(buf, got);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  bool ok = text.size() == 64;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) ok = false;
  }
  if (!ok) {
    return Errorf("catalogue key file %s must hold one line of 64 upper-case hexadecimal digits",
                  vlog::Quote(path).c_str());
  }
  *key = text;
  return Error();
}

Error WriteNewKeyFile(const std::string& path) {
  const std::string shown = vlog::Quote(path);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return Errorf("catalogue key file %s already exists", shown.c_str());
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("no random bytes for a catalogue key");
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(65);
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  text += '\n';
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Errorf("create catalogue key file %s: %s", shown.c_str(), std::strerror(errno));
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return Errorf("write catalogue key file %s: %s", shown.c_str(), std::strerror(saved));
  }
  if (Error err = platform::fs::RenameNoReplace(tmp, path)) {
    ::unlink(tmp.c_str());
    return Errorf("catalogue key file %s: %s", shown.c_str(), err.message().c_str());
  }
  // The rename itself is made durable with the folder.
  std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return Error();
}

}  // namespace sql
