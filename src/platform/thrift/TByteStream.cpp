/*
 * Implements the byte channel over memory and over a socket. Reads may return less than was asked
 * for, while writes go on until all bytes are taken or an error occurs.
 */
#include "platform/thrift/TByteStream.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::thrift {

TError TMemoryStream::ReadSome(uint8_t* buf, size_t max, size_t* got) {
  // Once the input is used up this is 0, which callers see as end of input.
  size_t n = std::min(max, input_.size() - pos_);
  std::memcpy(buf, input_.data() + pos_, n);
  pos_ += n;
  *got = n;
  return TError();
}

TError TMemoryStream::WriteAll(const uint8_t* buf, size_t n) {
  output_.append(reinterpret_cast<const char*>(buf), n);
  return TError();
}

TError TSocketStream::ReadSome(uint8_t* buf, size_t max, size_t* got) {
  for (;;) {
    ssize_t n = ::recv(fd_, buf, max, 0);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return TError();
    }
    // A signal interrupted the call before any data came, so it is simply tried again.
    if (errno == EINTR) continue;
    *got = 0;
    // A peer that resets the connection is reported as an end of file, not as an unknown read
    // error.
    if (errno == ECONNRESET) return TError::Transport(kTransportEndOfFile, "EOF");
    return TError::Transport(kTransportUnknown, std::string("read: ") + std::strerror(errno));
  }
}

TError TSocketStream::WriteAll(const uint8_t* buf, size_t n) {
  while (n > 0) {
    // Without MSG_NOSIGNAL, sending to a closed connection raises SIGPIPE, which by default ends
    // the process.
    ssize_t w = ::send(fd_, buf, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return TError::Transport(kTransportNotOpen, std::string("write: ") + std::strerror(errno));
    }
    // send may accept only part of the buffer, so the loop goes on with the rest.
    buf += w;
    n -= static_cast<size_t>(w);
  }
  return TError();
}

}  // namespace platform::thrift
