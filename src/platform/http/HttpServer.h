// HttpServer: an HTTP/1.1 server over TCP (Boost.Beast), one thread per
// connection, the requests of one connection answered one after another.
//
// Limits, all set at construction:
// - At most `max_connections` connections are served at once; further ones
//   wait in the listen queue, unaccepted, until a served one ends.
// - A connection that waits longer than `idle_timeout` for the first byte of
//   its next request is closed.
// - From its first byte, a request's header must be complete within
//   `header_timeout`; its body must then arrive within `body_timeout` plus
//   `body_time_per_unit` for every started `body_time_unit` bytes declared
//   (a chunked body earns that time as its bytes arrive). Otherwise the
//   connection is closed without an answer.
// - A header over `max_header` bytes, or a request that is not HTTP/1.x, is
//   refused (Handler::Refuse with kMalformed). A body whose declared length
//   passes `max_body` is refused as soon as the header is read, and a chunked
//   body as soon as its bytes pass it (kBodyTooLarge). After a refusal is
//   written the server stops sending, drains what the peer still sends for
//   at most `refusal_linger`, and closes.
// - An answer that cannot be written within `write_timeout` closes the
//   connection.
//
// Lifetime: Listen, then Serve on some thread; Stop (from any thread) ends
// Serve, closes every connection and waits for their threads. The handler
// must outlive the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/Error.h"
#include "platform/http/Message.h"

namespace platform::http {

struct ServerLimits {
  size_t max_body = 64u << 20;
  size_t max_header = 16u << 10;
  int max_connections = 128;
  std::chrono::milliseconds idle_timeout{120000};
  std::chrono::milliseconds header_timeout{10000};
  std::chrono::milliseconds body_timeout{10000};
  std::chrono::milliseconds body_time_per_unit{1000};
  size_t body_time_unit = 64u << 10;
  std::chrono::milliseconds write_timeout{10000};
  std::chrono::milliseconds refusal_linger{1000};
};

class HttpServer {
 public:
  explicit HttpServer(Handler* handler, ServerLimits limits = ServerLimits());
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens. `host` is a dotted IPv4 address, or empty for every
  // interface; `port` is decimal text, "0" for an ephemeral port.
  Error Listen(const std::string& host, const std::string& port);
  // The bound port, after Listen.
  uint16_t Port() const { return port_; }
  // Accepts and serves connections until Stop, or until accepting fails for
  // good (returned as the error).
  Error Serve();
  void Stop();

  // Connections being served now.
  int ActiveConnections();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace platform::http
