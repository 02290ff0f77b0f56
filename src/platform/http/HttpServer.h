// HttpServer: an event-driven HTTP/1.1 server over TCP (Boost.Asio/Beast).
//
// Threads: `io_threads` I/O threads (the thread that calls Serve is the first)
// read, parse and write every connection; `worker_threads` workers run the
// handlers that may wait (Handler::ServesOnIoThread says which do not). All
// start in Serve and are never more, whatever the load: waiting costs a
// socket, not a thread. The requests of one connection are handled one at a
// time, so pipelined requests are answered in order, and the workers' queue
// holds at most one request per connection. A request marked for the I/O
// threads whose body passes `small_body` is still served on a worker, so that
// decoding a large body never holds up an I/O thread.
//
// Limits (ServerLimits; tests make them small):
// - At most `max_connections` connections at once, lowered at Listen so that
//   `fd_reserve` descriptors of the soft open-file limit stay free for the
//   rest of the process (MaxConnections). At the cap, a connection waiting
//   to be accepted gets the place of one that is closed for it
//   (PickConnectionToClose, RoomPolicy.h: the one idle longest, else the
//   request arriving slowest); while every connection is being served it
//   waits in the listen queue. At most `max_connections_per_peer` from one
//   peer address: a further one is closed as soon as it is accepted.
// - The first request's header must be complete within `header_timeout` of
//   the accept, silence included. Between requests a connection may wait
//   `idle_timeout` for the next request's first byte; from that byte its
//   header has `header_timeout`. The body must then arrive within
//   `body_timeout` plus `body_time_per_unit` for every whole
//   `body_time_unit` bytes it has sent: time is earned by the bytes that
//   arrive, never by the length declared. An answer must be written within
//   `write_timeout`. Otherwise the connection is closed without an answer.
// - A header over `max_header` bytes or `max_header_fields` fields, or a
//   request that is not HTTP/1.x, is refused (Refusal::kMalformed). A body
//   whose declared length passes `max_body` is refused on the header, a
//   chunked one as soon as its bytes pass it (kBodyTooLarge).
// - Body budget: before a body is read its share is reserved (BodyBudget.h):
//   the declared length, or `max_body` for a chunked body; at most
//   `body_budget` over all bodies of more than `small_body` bytes being read
//   or handled, and `body_budget_per_peer` for one peer address; bodies of at
//   most `small_body` bytes never wait. When a body waits for the total, the
//   holders that have sent slowest since their share was granted yield
//   (PickSlowHolders, RoomPolicy.h: every holder judged, however young;
//   never one at 256 KiB/s or more, nor one sending ten times as fast as the
//   slowest): each is refused as busy. A request
//   that does not get its share within `budget_wait` is refused (kBusy). The
//   share is released once the handler has answered.
// - Memory: bodies are held once, in the request. A connection's read
//   buffer never passes `max_header` bytes, and with its parsed header
//   (counted at kHeaderFieldCost a field) it holds at most `max_header` +
//   `max_header_fields` x kHeaderFieldCost; an idle connection keeps no read
//   buffer. So everything the connections hold stays within MemoryBound():
//   `body_budget` + the cap x (`small_body` + that), 384 MiB with the
//   defaults. The budget counts all of it (HeldBytes).
// - After a refusal is written the server stops sending, drains what the
//   peer still sends for at most `refusal_linger`, and closes.
// - An accept that fails never ends the server: the error is logged (each
//   error at most once per `accept_log_interval`), and after running out of
//   descriptors or memory accepting pauses for `accept_pause`.
//
// Each server is its own: a process may run several, each with its handler,
// limits, threads and admission rule (SetAdmission).
//
// Sockets are opened and accepted close-on-exec, so no program the process
// starts inherits them.
//
// Lifetime: Listen, then Serve on some thread; Stop (from any other thread)
// closes every connection, waits for the threads and makes Serve return. The
// handler must outlive the server.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/http/Message.h"

namespace platform::http {

inline constexpr int kMaxConnections = 4096;
inline constexpr int kMaxConnectionsPerPeer = 32;
// Descriptors kept free for the rest of the process: the catalogue and its
// journal, up to 64 partial upload files, log files, the RPC server and its
// connections, the announcement socket and the tools' standard streams.
inline constexpr int kFdReserve = 256;

// What one parsed header field costs beyond its text: the parser's
// bookkeeping, and the allocator's, counted high.
inline constexpr size_t kHeaderFieldCost = 128;

struct ServerLimits {
  size_t max_body = 64u << 20;
  size_t max_header = 16u << 10;
  size_t max_header_fields = 64;
  int max_connections = kMaxConnections;
  int max_connections_per_peer = kMaxConnectionsPerPeer;
  int fd_reserve = kFdReserve;
  int io_threads = 2;
  int worker_threads = 8;
  size_t body_budget = 256u << 20;
  size_t body_budget_per_peer = 64u << 20;
  size_t small_body = 8u << 10;
  std::chrono::milliseconds budget_wait{10000};
  std::chrono::milliseconds idle_timeout{120000};
  std::chrono::milliseconds header_timeout{10000};
  std::chrono::milliseconds body_timeout{10000};
  std::chrono::milliseconds body_time_per_unit{1000};
  size_t body_time_unit = 64u << 10;
  std::chrono::milliseconds write_timeout{10000};
  std::chrono::milliseconds refusal_linger{1000};
  std::chrono::milliseconds accept_pause{100};
  std::chrono::milliseconds accept_log_interval{60000};
};

// The accept call: accepts one connection from the listening socket `fd`
// (non-blocking, close-on-exec), filling in the peer's address; the new
// descriptor, or -1 with errno set. Tests replace it to inject errors.
using AcceptFn = std::function<int(int fd, sockaddr_in* peer)>;

// Says whether an accepted connection may be served: `fd` is its socket,
// `peer` the peer's address. A refused connection is closed at once, before
// it counts against any cap. Called on the accepting thread.
using AdmitFn = std::function<bool(int fd, const sockaddr_in& peer)>;

// The system's accept4 with SOCK_NONBLOCK | SOCK_CLOEXEC.
int SystemAccept(int fd, sockaddr_in* peer);

class HttpServer {
 public:
  explicit HttpServer(Handler* handler, ServerLimits limits = ServerLimits());
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens. `host` is a dotted IPv4 address, or empty for every
  // interface; `port` is decimal text, "0" for an ephemeral port. Also fixes
  // the connection cap from the open-file limit in force.
  Error Listen(const std::string& host, const std::string& port);
  // The bound port, after Listen.
  uint16_t Port() const { return port_; }
  // The connection cap in force, after Listen.
  int MaxConnections() const;
  // Replaces the accept call; before Serve.
  void SetAcceptForTest(AcceptFn accept);
  // Sets the admission rule (by default every connection is served); before
  // Serve.
  void SetAdmission(AdmitFn admit);
  // Serves until Stop, on this thread and the server's other threads.
  // Returns an error only when the server is not listening.
  Error Serve();
  void Stop();

  // Connections being served now.
  int ActiveConnections();
  // What the connections hold now, as the body budget counts it, and the
  // bound it never passes (after Listen).
  size_t HeldBytes();
  size_t MemoryBound() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace platform::http
