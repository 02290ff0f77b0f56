/*
 * Screens a path by its type and its first 16 bytes; passing does not prove that the file is
 * encrypted or that a key fits it.
 */
#include "platform/sql/FileProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/Quote.h"

namespace sql {

Error ProbeEncryptedFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, so the type check can
  // reject it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    return Errorf("cannot open %s: %s", vlog::Quote(path).c_str(), std::strerror(e));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("%s is not a regular file", vlog::Quote(path).c_str());
  }
  char head[16];
  size_t got = 0;
  // A read may return less than asked: 10 bytes and then 6 still fill the header.
  while (got < sizeof head) {
    ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < sizeof head) return Errorf("%s holds fewer than 16 bytes", vlog::Quote(path).c_str());
  static const char kPlain[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                  'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  if (std::memcmp(head, kPlain, sizeof head) == 0) return Errorf("%s is not encrypted", vlog::Quote(path).c_str());
  return Error();
}

}  // namespace sql
