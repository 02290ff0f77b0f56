/*
 * Sends raw bytes over a loopback socket and parses answers out of pending_, which holds what was
 * received but not yet used. Read takes one answer off its front and calls fill when more is
 * needed, so bytes of a following answer wait for the next Read. Time limits are turned into a
 * fixed end time, which the steps of one call share. WaitClosed throws pending_ away, so it
 * belongs after the last answer of interest.
 */
#include "support/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testutil {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The steady clock keeps time limits right when the system time is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string RequestText(const std::string& method, const std::string& target, const std::string& body,
                        bool withLength, const std::string& extraHeaders) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: test\r\n" + extraHeaders;
  if (withLength) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

std::string LoopbackSource(int n) { return "127.0.0." + std::to_string(n); }

HttpTestClient::HttpTestClient(uint16_t port, const std::string& source) {
  // The socket stays local until connect succeeds. On failure fd_ keeps its -1, and connected() is
  // false.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // The port is left at 0, so the kernel picks a free one and only the address is fixed.
    if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

HttpTestClient::~HttpTestClient() { Close(); }

void HttpTestClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close do nothing, such as the destructor's after an explicit one.
  fd_ = -1;
}

bool HttpTestClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the test process. A partial send is normal, and the loop goes on with the rest.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool HttpTestClient::fill(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // A negative value would make poll wait without limit, so a deadline already passed becomes a
  // plain check for waiting data.
  int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

bool HttpTestClient::Read(HttpAnswer* out, int timeoutMs) {
  *out = HttpAnswer();
  const int64_t until = NowMs() + timeoutMs;
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(static_cast<int>(until - NowMs()))) return false;
  }
  std::string head = pending_.substr(0, end);
  // Removes the header and its blank line; body bytes that came with them stay in pending_.
  pending_.erase(0, end + 4);
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  size_t sp = statusLine.find(' ');
  if (sp == std::string::npos) return false;
  // In "HTTP/1.1 200 OK" the space is at 8, so atoi starts at 9 and stops after 200.
  out->status = std::atoi(statusLine.c_str() + sp + 1);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      // When a header is repeated, the last value wins.
      out->headers[Lower(line.substr(0, colon))] = value;
    }
    pos = next + 2;
  }
  // Without a Content-Length the body is left empty, and whatever follows the header stays in
  // pending_.
  size_t length = 0;
  auto it = out->headers.find("content-length");
  if (it != out->headers.end()) length = std::strtoul(it->second.c_str(), nullptr, 10);
  // A 100 answer is only interim, so the final one is read in the time that is left.
  if (out->status == 100) return Read(out, static_cast<int>(until - NowMs()));
  while (pending_.size() < length) {
    if (!fill(static_cast<int>(until - NowMs()))) return false;
  }
  out->body = pending_.substr(0, length);
  pending_.erase(0, length);
  return true;
}

bool HttpTestClient::Call(const std::string& method, const std::string& target, const std::string& body,
                          HttpAnswer* out, bool withBody) {
  return Send(RequestText(method, target, body, withBody)) && Read(out);
}

bool HttpTestClient::WaitClosed(int timeoutMs) {
  const int64_t until = NowMs() + timeoutMs;
  pending_.clear();
  for (;;) {
    // Worked out afresh each round, so a server that keeps sending cannot stretch the wait.
    int left = static_cast<int>(until - NowMs());
    if (left < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, left);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // An orderly close gives 0 and a reset gives an error; both count as closed.
    if (n <= 0) return true;
  }
}

}  // namespace testutil
