#include "platform/http/HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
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

void WriteStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// One served connection: its own io_context, run only by its own thread, so
// that every read and write can carry a deadline.
class Connection {
 public:
  Connection(HttpServer::Impl& server, int fd);
  // Serves requests until the peer leaves, a deadline passes, a request is
  // refused or the server stops.
  void Run();
  // Closes the socket from any thread; the connection's thread notices at
  // its next step.
  void Close();

 private:
  // Runs one asynchronous operation to its end on this thread.
  template <typename Start>
  beast::error_code runOp(Start start, size_t* bytes = nullptr);
  // Waits up to the idle time for the first byte of a request.
  bool awaitRequest();
  // Reads one request; false when the connection is to end (after a refusal
  // was answered, or without an answer).
  bool readRequest(Request* out, bool* keepAlive, unsigned* version);
  bool writeResponse(Response& res, bool keepAlive, unsigned version);
  void refuse(Refusal why, unsigned version);
  void stopSending();

  HttpServer::Impl& server_;
  const ServerLimits& limits_;
  net::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  bool open_ = false;
};

struct HttpServer::Impl {
  Impl(Handler* h, ServerLimits l) : handler(h), limits(l) {}

  Handler* handler;
  const ServerLimits limits;
  net::io_context ioc;  // the acceptor's; accepting is blocking, so it never runs
  tcp::acceptor acceptor{ioc};
  std::atomic<bool> stopping{false};

  std::mutex mu;  // guards conns and active
  std::condition_variable changed;
  std::set<std::shared_ptr<Connection>> conns;
  int active = 0;  // connection threads still running

  void runConnection(std::shared_ptr<Connection> conn);
};

Connection::Connection(HttpServer::Impl& server, int fd)
    : server_(server), limits_(server.limits), stream_(ioc_) {
  beast::error_code ec;
  stream_.socket().assign(tcp::v4(), fd, ec);
  open_ = !ec;
  if (!open_) ::close(fd);
}

void Connection::Close() {
  net::post(ioc_, [this] {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  });
}

template <typename Start>
beast::error_code Connection::runOp(Start start, size_t* bytes) {
  beast::error_code result = net::error::operation_aborted;
  size_t n = 0;
  start([&](beast::error_code ec, size_t transferred) {
    result = ec;
    n = transferred;
  });
  ioc_.restart();
  ioc_.run();
  if (bytes) *bytes = n;
  return result;
}

bool Connection::awaitRequest() {
  if (buffer_.size() > 0) return true;  // the next request has begun already
  stream_.expires_after(limits_.idle_timeout);
  size_t n = 0;
  auto into = buffer_.prepare(4096);
  beast::error_code ec = runOp([&](auto handler) { stream_.async_read_some(into, handler); }, &n);
  buffer_.commit(n);
  return !ec && n > 0;
}

bool Connection::readRequest(Request* out, bool* keepAlive, unsigned* version) {
  detail::RequestParser parser;
  detail::ConfigureParser(parser, limits_);
  stream_.expires_after(limits_.header_timeout);
  beast::error_code ec =
      runOp([&](auto handler) { bhttp::async_read_header(stream_, buffer_, parser, handler); });
  *version = 11;
  if (!ec && parser.is_header_done()) *version = parser.get().version();
  auto failed = [&](const beast::error_code& e) {
    if (e == bhttp::error::body_limit) {
      refuse(Refusal::kBodyTooLarge, *version);
    } else if (detail::IsMalformed(e)) {
      refuse(Refusal::kMalformed, *version);
    }
    return false;
  };
  if (ec) return failed(ec);

  if (!parser.is_done()) {
    const Clock::time_point bodyStart = Clock::now();
    const auto declared = parser.content_length();
    const auto expect = parser.get()[bhttp::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, *version};
      stream_.expires_after(limits_.write_timeout);
      if (runOp([&](auto handler) { bhttp::async_write(stream_, cont, handler); })) return false;
    }
    while (!parser.is_done()) {
      // The body earns time by its declared length, or by what has arrived
      // of a body of unknown length.
      uint64_t basis = declared ? *declared : parser.get().body().size();
      uint64_t units = limits_.body_time_unit ? (basis + limits_.body_time_unit - 1) / limits_.body_time_unit : 0;
      stream_.expires_at(bodyStart + limits_.body_timeout + limits_.body_time_per_unit * units);
      ec = runOp([&](auto handler) { bhttp::async_read_some(stream_, buffer_, parser, handler); });
      if (ec) return failed(ec);
    }
  }
  *keepAlive = parser.get().keep_alive();
  *out = detail::TakeRequest(parser);
  return true;
}

bool Connection::writeResponse(Response& res, bool keepAlive, unsigned version) {
  bhttp::response<bhttp::string_body> msg;
  msg.version(version == 10 ? 10 : 11);
  msg.result(res.status);
  for (const auto& [name, value] : res.headers) msg.set(name, value);
  msg.body() = std::move(res.body);
  msg.keep_alive(keepAlive);
  msg.prepare_payload();
  stream_.expires_after(limits_.write_timeout);
  beast::error_code ec = runOp([&](auto handler) { bhttp::async_write(stream_, msg, handler); });
  return !ec;
}

void Connection::stopSending() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

void Connection::refuse(Refusal why, unsigned version) {
  Response res;
  server_.handler->Refuse(why, &res);
  if (!writeResponse(res, false, version)) return;
  stopSending();
  // Drain what the peer still sends for a while, so that closing with unread
  // input does not reset the connection before the peer has read the answer.
  const Clock::time_point until = Clock::now() + limits_.refusal_linger;
  std::vector<char> sink(64 * 1024);
  while (Clock::now() < until && !server_.stopping.load()) {
    stream_.expires_at(until);
    beast::error_code ec =
        runOp([&](auto handler) { stream_.async_read_some(net::buffer(sink), handler); });
    if (ec) break;
  }
}

void Connection::Run() {
  if (!open_) return;
  beast::error_code ec;
  stream_.socket().set_option(tcp::no_delay(true), ec);
  while (!server_.stopping.load()) {
    if (!awaitRequest()) return;
    Request req;
    bool keepAlive = false;
    unsigned version = 11;
    if (!readRequest(&req, &keepAlive, &version)) return;
    if (server_.stopping.load()) return;
    Response res;
    server_.handler->Serve(req, &res);
    if (!writeResponse(res, keepAlive, version)) return;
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
  std::lock_guard<std::mutex> lock(mu);
  conns.erase(conn);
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
