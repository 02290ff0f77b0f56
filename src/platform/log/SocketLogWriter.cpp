/*
 * Sends each log record as a JSON object over a connected UDP or TCP socket. Open resolves the
 * endpoint and connects, returning null with an error text on failure; the writer then owns the
 * descriptor until its destructor closes it. WriteRecord encodes and sends with no separator
 * between objects, and a failed send is reported on stderr and ends that record only.
 */
#include "platform/log/SocketLogWriter.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/log/LogFormat.h"

namespace vlog {

namespace {

// RFC 3339 local time with nanoseconds, trailing zeros dropped.
std::string Rfc3339(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  // Before the epoch the remainder is negative: -1 ns gives 0 s and -1, which becomes -1 s and
  // 999999999.
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  // A fraction of 500000000 is printed as ".500000000" and trimmed to ".5"; being nonzero, it
  // always leaves a digit that stops the trimming.
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09ld", frac);
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    char z[48];
    // The sign is written apart from the magnitude: an offset of -12600 seconds gives "-03:30".
    std::snprintf(z, sizeof z, "%c%02ld:%02ld", off < 0 ? '-' : '+', labs(off) / 3600, (labs(off) % 3600) / 60);
    out += z;
  }
  return out;
}

}  // namespace

std::string SocketLogWriter::Encode(const LogRecord& rec) {
  nlohmann::ordered_json j;
  j["Level"] = static_cast<int>(rec.level);
  j["Created"] = Rfc3339(rec.created);
  j["Source"] = rec.source;
  j["Message"] = rec.message;
  // An indent of -1 keeps the object on one line; the replace handler substitutes U+FFFD for
  // invalid UTF-8, where the default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::unique_ptr<SocketLogWriter> SocketLogWriter::Open(const std::string& endpoint, const std::string& protocol,
                                                       std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "NewSocketLogWriter(" + DoubleQuoted(endpoint) + "): " + why + "\n";
    return nullptr;
  };
  int socktype;
  if (protocol == "udp") socktype = SOCK_DGRAM;
  else if (protocol == "tcp") socktype = SOCK_STREAM;
  else return fail("dial " + protocol + ": unknown network " + protocol);

  // The last colon separates the port, so "[::1]:5000" yields host "[::1]", whose brackets are
  // removed below, and port "5000".
  size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos) return fail("dial " + protocol + " " + endpoint + ": missing port in address");
  std::string host = endpoint.substr(0, colon);
  std::string port = endpoint.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  addrinfo* res = nullptr;
  // An empty host, as in ":5000", passes null, which resolves to the loopback address.
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) return fail("dial " + protocol + " " + endpoint + ": " + gai_strerror(rc));
  std::string last = "no address";
  int fd = -1;
  // Addresses are tried in resolver order until one connects. For UDP, connect only fixes the
  // peer, so success does not show that anyone listens.
  for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) break;
    last = std::strerror(errno);
    ::close(fd);
    // Resetting fd makes the check after the loop see a failure when no address is left.
    fd = -1;
  }
  freeaddrinfo(res);
  if (fd < 0) return fail("dial " + protocol + " " + endpoint + ": " + last);
  return std::unique_ptr<SocketLogWriter>(new SocketLogWriter(fd, endpoint));
}

SocketLogWriter::~SocketLogWriter() { ::close(fd_); }

void SocketLogWriter::WriteRecord(const LogRecord& rec) {
  std::string text = Encode(rec);
  size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process. A stream may accept only part of the text, so the loop continues from done.
    ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string msg = "SocketLogWriter(" + DoubleQuoted(endpoint_) + "): " + std::strerror(errno) + "\n";
      std::fwrite(msg.data(), 1, msg.size(), stderr);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace vlog
