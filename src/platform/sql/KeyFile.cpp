/*
 * Reads a key in one strict text form and creates new ones in that form. A missing file is
 * reported through present and not as an error, so a caller has to check both.
 */
#include "platform/sql/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "platform/fs/FileSystem.h"
#include "platform/log/Quote.h"
#include "platform/random/RandomHex.h"

namespace sql {

Error ReadKeyFile(const std::string& path, std::string* key, bool* present, unsigned* mode) {
  key->clear();
  *present = false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    // ENOENT also covers a missing folder on the way and a dangling link.
    if (e == ENOENT) return Error();
    return Errorf("catalogue key file %s: %s", vlog::Quote(path).c_str(), std::strerror(e));
  }
  *present = true;
  // Set before the later checks, so the caller has the mode even when the content is rejected.
  if (mode) *mode = st.st_mode & 07777;
  if (!S_ISREG(st.st_mode)) return Errorf("catalogue key file %s is not a regular file", vlog::Quote(path).c_str());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return Errorf("catalogue key file %s: %s", vlog::Quote(path).c_str(), std::strerror(e));
  }
  // The longest accepted file is 66 bytes, 64 digits plus CR LF; a longer one leaves too much text
  // after stripping and fails the length test.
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
  // LF goes before CR because CR LF ends in LF. A second line end stays and is rejected.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (got == 0) return Errorf("catalogue key file %s is empty", vlog::Quote(path).c_str());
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
  // lstat does not follow links, so a dangling link counts as existing too.
  if (::lstat(path.c_str(), &st) == 0) return Errorf("catalogue key file %s already exists", shown.c_str());
  std::string text;
  if (platform::RandomUpperHex(32, &text)) return Error("no random bytes for a catalogue key");
  text += '\n';
  Error err = platform::fs::WriteNewFile(path, text, 0600);
  // Wiped before the error check, so a failed write clears the key as well.
  OPENSSL_cleanse(text.data(), text.size());
  if (err) return Errorf("catalogue key file: %s", err.message().c_str());
  return Error();
}

}  // namespace sql
