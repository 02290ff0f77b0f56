#include "platform/http/HttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/http/BeastParser.h"

namespace platform::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A write-only stream over a socket whose sends never block (SyncWriteStream
// for the serializer): a full send buffer is reported as would_block.
struct NonBlockingSender {
  int fd;

  template <typename Buffers>
  size_t write_some(const Buffers& buffers, beast::error_code& ec) {
    iovec iov[16];
    size_t n = 0;
    for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers) && n < 16; ++it) {
      net::const_buffer b(*it);
      iov[n].iov_base = const_cast<void*>(b.data());
      iov[n].iov_len = b.size();
      ++n;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = n;
    for (;;) {
      ssize_t sent = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent >= 0) {
        ec = {};
        return static_cast<size_t>(sent);
      }
      if (errno == EINTR) continue;
      ec = (errno == EAGAIN || errno == EWOULDBLOCK) ? beast::error_code(net::error::would_block)
                                                     : beast::error_code(errno, beast::system_category());
      return 0;
    }
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers) {
    beast::error_code ec;
    size_t n = write_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
};

void WriteStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// One served connection, on a thread of its own. Its socket is non-blocking:
// bytes that are already there are read and parsed at once, and only when
// the socket has nothing (or cannot take more) does the thread wait in poll,
// until the deadline of the step it is in.
class Connection {
 public:
  Connection(HttpServer::Impl& server, int fd);
  // Serves requests until the peer leaves, a deadline passes, a request is
  // refused or the server stops.
  void Run();
  // Shuts the socket down from any thread (the server's lock held, so the
  // socket is still open); the connection's thread wakes and ends.
  void Close();

 private:
  // Waits until the socket is ready for `events` or `deadline` passes.
  bool waitFor(short events, Clock::time_point deadline);
  // Reads what the socket holds into buffer_, waiting until `deadline` when
  // it holds nothing. False when the peer left, the deadline passed, the read
  // failed or the server stops.
  // With `idleWait` it is the wait for a new request: one blocking receive
  // bounded by the idle time (set on the socket), whatever `deadline` says.
  bool readMore(Clock::time_point deadline, bool idleWait = false);
  // Feeds buffer_ to the parser. False with *ec set when the request fails.
  bool feed(detail::RequestParser& parser, beast::error_code* ec);
  // Reads one request; false when the connection is to end (after a refusal
  // was answered, or without an answer).
  bool readRequest(Request* out, bool* keepAlive, unsigned* version);
  template <typename Message>
  bool write(Message& msg);
  bool writeResponse(Response& res, bool keepAlive, unsigned version, bool headOnly = false);
  void refuse(Refusal why, unsigned version);
  void stopSending();

  HttpServer::Impl& server_;
  const ServerLimits& limits_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  bool open_ = false;
};

struct HttpServer::Impl {
  Impl(Handler* h, ServerLimits l) : handler(h), limits(l) {}

  Handler* handler;
  const ServerLimits limits;
  // The sockets' context; every operation is synchronous, so it never runs.
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::atomic<bool> stopping{false};

  std::mutex mu;  // guards conns and active
  std::condition_variable changed;
  std::set<std::shared_ptr<Connection>> conns;
  int active = 0;  // connection threads still running

  void runConnection(std::shared_ptr<Connection> conn);
};

Connection::Connection(HttpServer::Impl& server, int fd)
    : server_(server), limits_(server.limits), socket_(server.ioc) {
  beast::error_code ec;
  socket_.assign(tcp::v4(), fd, ec);
  open_ = !ec;
  if (!open_) {
    ::close(fd);
    return;
  }
  socket_.set_option(tcp::no_delay(true), ec);
  // The wait for the next request is one blocking receive bounded by the
  // idle time; every other read and write is non-blocking (MSG_DONTWAIT),
  // with poll waiting for the step's deadline.
  timeval idle{};
  idle.tv_sec = static_cast<time_t>(limits_.idle_timeout.count() / 1000);
  idle.tv_usec = static_cast<suseconds_t>(limits_.idle_timeout.count() % 1000 * 1000);
  if (idle.tv_sec == 0 && idle.tv_usec == 0) idle.tv_usec = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
}

void Connection::Close() {
  if (open_) ::shutdown(socket_.native_handle(), SHUT_RDWR);
}

bool Connection::waitFor(short events, Clock::time_point deadline) {
  for (;;) {
    if (server_.stopping.load()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
    if (deadline <= Clock::now()) return false;
    pollfd p{socket_.native_handle(), events, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    if (r > 0) return !server_.stopping.load();
    if (r < 0 && errno != EINTR) return false;
  }
}

bool Connection::readMore(Clock::time_point deadline, bool idleWait) {
  for (;;) {
    if (server_.stopping.load()) return false;
    auto into = buffer_.prepare(64 * 1024);
    ssize_t n = ::recv(socket_.native_handle(), into.data(), into.size(), idleWait ? 0 : MSG_DONTWAIT);
    if (n > 0) {
      buffer_.commit(static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;  // the peer has closed
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (idleWait) return false;  // the idle time has passed
    if (!waitFor(POLLIN, deadline)) return false;
  }
}

bool Connection::feed(detail::RequestParser& parser, beast::error_code* ec) {
  while (buffer_.size() > 0 && !parser.is_done()) {
    size_t used = parser.put(buffer_.data(), *ec);
    buffer_.consume(used);
    if (*ec == bhttp::error::need_more) {
      *ec = {};
      return true;  // the bytes end inside the header (or a chunk line)
    }
    if (*ec) return false;
    if (used == 0) return true;
  }
  return true;
}

bool Connection::readRequest(Request* out, bool* keepAlive, unsigned* version) {
  *version = 11;
  // Idle: wait for the first byte of the next request.
  if (buffer_.size() == 0 && !readMore(Clock::now() + limits_.idle_timeout, /*idleWait=*/true)) return false;

  detail::RequestParser parser;
  detail::ConfigureParser(parser, limits_);
  beast::error_code ec;
  auto failed = [&](const beast::error_code& e) {
    if (e == bhttp::error::body_limit) {
      refuse(Refusal::kBodyTooLarge, *version);
    } else if (detail::IsMalformed(e)) {
      refuse(Refusal::kMalformed, *version);
    }
    return false;
  };

  // The header, from its first byte.
  const Clock::time_point headerDeadline = Clock::now() + limits_.header_timeout;
  for (;;) {
    if (!feed(parser, &ec)) return failed(ec);
    if (parser.is_header_done()) break;
    if (!readMore(headerDeadline)) return false;
  }
  *version = parser.get().version() == 10 ? 10 : 11;

  if (!parser.is_done()) {
    const Clock::time_point bodyStart = Clock::now();
    const auto declared = parser.content_length();
    if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue") && buffer_.size() == 0) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, *version};
      if (!write(cont)) return false;
    }
    for (;;) {
      if (!feed(parser, &ec)) return failed(ec);
      if (parser.is_done()) break;
      // The body earns time by its declared length, or by what has arrived
      // of a body of unknown length.
      uint64_t basis = declared ? *declared : parser.get().body().size();
      uint64_t unit = limits_.body_time_unit;
      uint64_t units = unit ? (basis + unit - 1) / unit : 0;
      if (!readMore(bodyStart + limits_.body_timeout + limits_.body_time_per_unit * units)) return false;
    }
  }
  *keepAlive = parser.get().keep_alive();
  *out = detail::TakeRequest(parser);
  return true;
}

template <typename Message>
bool Connection::write(Message& msg) {
  bhttp::serializer<false, typename Message::body_type, typename Message::fields_type> sr{msg};
  const Clock::time_point deadline = Clock::now() + limits_.write_timeout;
  NonBlockingSender sender{socket_.native_handle()};
  for (;;) {
    beast::error_code ec;
    bhttp::write(sender, sr, ec);
    if (!ec) return true;
    if (ec != net::error::would_block && ec != net::error::try_again) return false;
    // The peer is not reading: wait, within the write time.
    if (!waitFor(POLLOUT, deadline)) return false;
  }
}

bool Connection::writeResponse(Response& res, bool keepAlive, unsigned version, bool headOnly) {
  if (headOnly) {
    // The answer to HEAD carries the header alone, with the length the body
    // would have, so that a kept connection stays in step.
    bhttp::response<bhttp::empty_body> msg;
    msg.version(version);
    msg.result(res.status);
    for (const auto& [name, value] : res.headers) msg.set(name, value);
    msg.content_length(res.body.size());
    msg.keep_alive(keepAlive);
    return write(msg);
  }
  bhttp::response<bhttp::string_body> msg;
  msg.version(version);
  msg.result(res.status);
  for (const auto& [name, value] : res.headers) msg.set(name, value);
  msg.body() = std::move(res.body);
  msg.keep_alive(keepAlive);
  msg.prepare_payload();
  return write(msg);
}

void Connection::stopSending() {
  beast::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
}

void Connection::refuse(Refusal why, unsigned version) {
  Response res;
  server_.handler->Refuse(why, &res);
  if (!writeResponse(res, false, version)) return;
  stopSending();
  // Drain what the peer still sends for a while, so that closing with unread
  // input does not reset the connection before the peer has read the answer.
  const Clock::time_point until = Clock::now() + limits_.refusal_linger;
  while (readMore(until)) buffer_.consume(buffer_.size());
}

void Connection::Run() {
  if (!open_) return;
  while (!server_.stopping.load()) {
    Request req;
    bool keepAlive = false;
    unsigned version = 11;
    if (!readRequest(&req, &keepAlive, &version)) return;
    if (server_.stopping.load()) return;
    Response res;
    server_.handler->Serve(req, &res);
    if (!writeResponse(res, keepAlive, version, req.method == "HEAD")) return;
    if (!keepAlive) {
      stopSending();
      return;
    }
  }
}

void HttpServer::Impl::runConnection(std::shared_ptr<Connection> conn) {
  try {
    conn->Run();
  } catch (const std::exception& e) {
    WriteStderr(std::string("http connection fault: ") + e.what() + "\n");
  } catch (...) {
    WriteStderr("http connection fault: unknown exception\n");
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    conns.erase(conn);
  }
  // The socket closes here, while the server (whose context it belongs to)
  // still waits for this thread.
  conn.reset();
  std::lock_guard<std::mutex> lock(mu);
  --active;
  changed.notify_all();
}

HttpServer::HttpServer(Handler* handler, ServerLimits limits) : impl_(new Impl(handler, limits)) {}

HttpServer::~HttpServer() { Stop(); }

Error HttpServer::Listen(const std::string& host, const std::string& port) {
  const std::string shown = (host.empty() ? std::string("0.0.0.0") : host) + ":" + port;
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    return Errorf("listen tcp %s: invalid port", shown.c_str());
  }
  beast::error_code ec;
  net::ip::address_v4 ip;
  if (!host.empty()) {
    ip = net::ip::make_address_v4(host, ec);
    if (ec) return Errorf("listen tcp %s: not an IPv4 address", shown.c_str());
  }
  tcp::endpoint ep(ip, static_cast<uint16_t>(std::stoul(port)));
  tcp::acceptor& acc = impl_->acceptor;
  acc.open(tcp::v4(), ec);
  if (ec) return Errorf("listen tcp %s: socket: %s", shown.c_str(), ec.message().c_str());
  acc.set_option(tcp::acceptor::reuse_address(true), ec);  // a failure only delays a restart
  acc.bind(ep, ec);
  if (ec) {
    std::string why = ec.message();
    acc.close(ec);
    return Errorf("listen tcp %s: bind: %s", shown.c_str(), why.c_str());
  }
  acc.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string why = ec.message();
    acc.close(ec);
    return Errorf("listen tcp %s: listen: %s", shown.c_str(), why.c_str());
  }
  port_ = acc.local_endpoint(ec).port();
  return Error();
}

Error HttpServer::Serve() {
  Impl& s = *impl_;
  if (!s.acceptor.is_open()) return Error("serve: the server is not listening");
  for (;;) {
    {
      // Beyond the cap, connections wait unaccepted in the listen queue.
      std::unique_lock<std::mutex> lock(s.mu);
      s.changed.wait(lock, [&] { return s.stopping.load() || s.active < s.limits.max_connections; });
      if (s.stopping.load()) return Error();
    }
    tcp::socket peer(s.ioc);
    beast::error_code ec;
    s.acceptor.accept(peer, ec);
    if (s.stopping.load()) return Error();
    if (ec) {
      if (ec == net::error::connection_aborted || ec == net::error::interrupted) continue;
      if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
          ec.value() == ENFILE) {
        // Out of descriptors or memory for now: wait for connections to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return Errorf("accept: %s", ec.message().c_str());
    }
    int fd = peer.release(ec);
    if (ec) continue;
    std::shared_ptr<Connection> conn;
    try {
      conn = std::make_shared<Connection>(s, fd);
    } catch (const std::exception&) {
      ::close(fd);  // no memory for this connection: refuse it
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.conns.insert(conn);
      ++s.active;
    }
    try {
      std::thread(&Impl::runConnection, &s, conn).detach();
    } catch (const std::exception&) {
      // No thread for this connection: refuse it (the socket closes with it).
      std::lock_guard<std::mutex> lock(s.mu);
      s.conns.erase(conn);
      --s.active;
    }
  }
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.mu);
  s.stopping.store(true);
  s.changed.notify_all();
  if (s.acceptor.is_open()) ::shutdown(s.acceptor.native_handle(), SHUT_RDWR);
  for (const auto& c : s.conns) c->Close();
  s.changed.wait(lock, [&] { return s.active == 0; });
}

int HttpServer::ActiveConnections() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->active;
}

}  // namespace platform::http
