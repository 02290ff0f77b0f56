/*
 * Opens a TCP connection to a host name or dotted IPv4 address, with a time limit on each attempt.
 * ConnectTcp gathers the candidate addresses and gives them to ConnectOne in turn until one
 * connects; the descriptor then passes to a TcpConnection, whose destructor closes it. If all
 * attempts fail, the caller gets the last one's error.
 */
#include "platform/net/TcpConnect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::net {

TcpConnection::~TcpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Connects one socket to `addr`; the socket is blocking again once connected.
Error ConnectOne(const sockaddr_in& addr, int timeout_ms, int* out) {
  *out = -1;
  // Non-blocking, so that connect returns at once and poll can apply timeout_ms; a blocking
  // connect would wait as long as the system does.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Errorf("socket: %s", std::strerror(errno));
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int err = rc == 0 ? 0 : errno;
  if (err == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      err = ETIMEDOUT;
    } else if (n < 0) {
      err = errno;
    } else {
      // poll also reports the socket ready when the attempt has failed; SO_ERROR tells which, with
      // 0 for connected.
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
  }
  if (err != 0) {
    ::close(fd);
    const std::string why = err == ETIMEDOUT ? "timed out" : std::strerror(err);
    return Error(ErrnoCode(err), why, why);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *out = fd;
  return Error();
}

}  // namespace

Error ConnectTcp(const std::string& host, int port, int timeout_ms, std::unique_ptr<TcpConnection>* out) {
  out->reset();
  if (port <= 0 || port > 65535) return Errorf("%s:%d: not a port", host.c_str(), port);
  std::vector<sockaddr_in> addrs;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) == 1) {
    addrs.push_back(a);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) return Error(ErrorCode::kUnavailable, host + ": " + ::gai_strerror(rc), ::gai_strerror(rc));
    for (addrinfo* i = found; i != nullptr; i = i->ai_next) {
      a.sin_addr = reinterpret_cast<sockaddr_in*>(i->ai_addr)->sin_addr;
      addrs.push_back(a);
    }
    ::freeaddrinfo(found);
  }
  // This error stands only if the address list is empty; each failed attempt replaces it.
  Error last = Errorf("%s: no IPv4 address", host.c_str());
  for (const sockaddr_in& addr : addrs) {
    int fd = -1;
    // timeout_ms applies to each address afresh, so three silent addresses at 1000 ms can take
    // about three seconds.
    Error err = ConnectOne(addr, timeout_ms, &fd);
    if (!err) {
      *out = std::make_unique<TcpConnection>(fd);
      return Error();
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    last = err.Wrapped(std::string(text) + ":" + std::to_string(port) + ": " + err.message());
  }
  return last;
}

}  // namespace platform::net
