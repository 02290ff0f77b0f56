// TcpConnection: a connected IPv4 TCP socket, opened by ConnectTcp and
// closed when the object is destroyed. The descriptor is close-on-exec.
// One object is used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Error.h"

namespace platform::net {

class TcpConnection {
 public:
  explicit TcpConnection(int fd) : fd_(fd) {}
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Connects to `host` (dotted IPv4, or a name the resolver turns into IPv4
// addresses, each tried in turn) on `port`, waiting at most `timeout_ms` for
// each address. On failure `*out` is null and the error names the address
// and the reason ("Connection refused", "timed out", ...).
[[nodiscard]] Error ConnectTcp(const std::string& host, int port, int timeout_ms,
                               std::unique_ptr<TcpConnection>* out);

}  // namespace platform::net
