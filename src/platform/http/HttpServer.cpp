#include "platform/http/HttpServer.h"

#include <utility>  // before Asio: GCC 12 in C++20 mode needs it first

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/base/Mutex.h"
#include "platform/http/AcceptPolicy.h"
#include "platform/http/Connection.h"
#include "platform/http/RoomPolicy.h"
#include "platform/log/Log.h"
#include "platform/process/FileLimit.h"

namespace platform::http {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using WorkGuard = net::executor_work_guard<net::io_context::executor_type>;

void WriteStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string ErrnoText(int err) { return std::system_category().message(err); }

// Runs the context until it has no more work; a fault that escapes a
// handler is written to standard error and the thread goes on.
void RunContext(net::io_context& ioc) {
  // An I/O thread serves every connection on it: it never waits for output.
  vlog::OutputMustNotWait noWait;
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      WriteStderr(std::string("http server fault: ") + e.what() + "\n");
    } catch (...) {
      WriteStderr("http server fault: unknown exception\n");
    }
  }
}

// True when a connection waits in the listen queue of `fd`.
bool ConnectionWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

std::vector<std::unique_ptr<net::io_context>> MakeContexts(int n) {
  std::vector<std::unique_ptr<net::io_context>> out;
  for (int i = 0; i < (n < 1 ? 1 : n); ++i) out.push_back(std::make_unique<net::io_context>(1));
  return out;
}

}  // namespace

int SystemAccept(int fd, sockaddr_in* peer) {
  socklen_t len = sizeof *peer;
  return ::accept4(fd, reinterpret_cast<sockaddr*>(peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// The accepting side runs on the first I/O context; the connections are
// spread over all of them.
struct HttpServer::Impl : ConnectionOwner {
  Impl(Handler* h, const ServerLimits& l)
      : core(h, l, this),
        contexts(MakeContexts(l.io_threads)),
        acceptor(*contexts[0]),
        pause(*contexts[0]),
        tick(*contexts[0]),
        acceptLog(l.accept_log_interval),
        cap(l.max_connections) {}

  void PeerLeft(uint32_t peer) override EXCLUDES(mu);
  void ConnectionEnded(Connection* conn) override EXCLUDES(mu);
  void BodyWaits() override;
  // The accepting thread's steps.
  void armAccept();
  // At the cap: picks the connection to close for the one waiting to be
  // accepted (*victim, to be closed once the lock is released; none while
  // one is closing already or every connection is being served).
  void makeRoomForConnection(std::shared_ptr<Connection>* victim) REQUIRES(mu);
  // Makes the slowest holders of the body budget yield to waiting bodies.
  void makeRoomForBodies() EXCLUDES(mu);
  void armTick();
  void onAcceptReady(const boost::system::error_code& ec) EXCLUDES(mu);
  void admit(int fd, const sockaddr_in& peer) EXCLUDES(mu);
  void logAcceptError(int err);

  ServerCore core;
  const ServerLimits& limits = core.limits;
  std::vector<std::unique_ptr<net::io_context>> contexts;
  tcp::acceptor acceptor;
  net::steady_timer pause;  // after an accept error that needs one
  net::steady_timer tick;   // looks again at who may make room
  AcceptFn accept = SystemAccept;
  AdmitFn admission;  // none: every connection is served
  ErrorThrottle acceptLog;  // the accepting thread's
  size_t nextContext = 0;   // the accepting thread's
  int cap;                  // set by Listen, read-only while serving

  Mutex mu;
  int active GUARDED_BY(mu) = 0;
  std::map<uint32_t, int> perPeer GUARDED_BY(mu);
  std::map<Connection*, std::weak_ptr<Connection>> conns GUARDED_BY(mu);
  bool acceptHeld GUARDED_BY(mu) = false;  // at the cap: accepting waits for a connection to end

  Mutex runMu;
  CondVar runChanged;
  bool serving GUARDED_BY(runMu) = false;
  std::vector<WorkGuard> guards GUARDED_BY(runMu);
};

void HttpServer::Impl::PeerLeft(uint32_t peer) {
  MutexLock lock(mu);
  auto it = perPeer.find(peer);
  if (it != perPeer.end() && --it->second <= 0) perPeer.erase(it);
}

void HttpServer::Impl::ConnectionEnded(Connection* conn) {
  bool resume = false;
  {
    MutexLock lock(mu);
    --active;
    conns.erase(conn);
    if (acceptHeld && active < cap) {
      acceptHeld = false;
      resume = true;
    }
  }
  if (resume) net::post(*contexts[0], [this] { armAccept(); });
}

void HttpServer::Impl::BodyWaits() {
  net::post(*contexts[0], [this] { makeRoomForBodies(); });
}

void HttpServer::Impl::makeRoomForConnection(std::shared_ptr<Connection>* victim) {
  const int64_t now = Clock::now().time_since_epoch().count();
  static_assert(std::is_same_v<Clock::duration, std::chrono::nanoseconds>);
  std::vector<ConnectionFacts> facts;
  std::vector<Connection*> ptrs;
  facts.reserve(conns.size());
  ptrs.reserve(conns.size());
  for (const auto& [ptr, weak] : conns) {
    facts.push_back(Connection::FactsOf(ptr->Stats(), now));
    ptrs.push_back(ptr);
  }
  const RoomChoice choice = PickConnectionToClose(facts);
  if (choice.alreadyComing || !choice.close) return;
  *victim = conns[ptrs[*choice.close]].lock();  // none when it is ending already
  if (*victim) (*victim)->Stats().chosen.store(true, std::memory_order_relaxed);
}

void HttpServer::Impl::makeRoomForBodies() {
  if (core.stopping.load()) return;
  size_t needed = core.budget.ShortBy();
  if (needed == 0) return;
  const int64_t now = Clock::now().time_since_epoch().count();
  std::vector<HolderFacts> holders;
  std::vector<std::shared_ptr<Connection>> who;
  {
    MutexLock lock(mu);
    for (const auto& [ptr, weak] : conns) {
      const ConnectionStats& st = ptr->Stats();
      const uint64_t share = st.share.load(std::memory_order_relaxed);
      const int64_t since = st.bodyStartNs.load(std::memory_order_relaxed);
      if (share <= limits.small_body || since == 0) continue;  // small shares are not worth a refusal
      if (st.chosen.load(std::memory_order_relaxed)) {
        needed -= std::min<size_t>(needed, share);  // already yielding
        continue;
      }
      auto conn = weak.lock();
      if (!conn) continue;
      HolderFacts h;
      h.share = share;
      h.heldFor = std::chrono::milliseconds(now > since ? (now - since) / 1000000 : 0);
      const uint64_t received = st.received.load(std::memory_order_relaxed);
      const uint64_t atGrant = st.bodyStartBytes.load(std::memory_order_relaxed);
      h.bytes = received > atGrant ? received - atGrant : 0;
      holders.push_back(h);
      who.push_back(std::move(conn));
    }
  }
  const double fastestWaiting = core.budget.FastestWaiting(now, kHolderRateSpan);
  for (size_t i : PickSlowHolders(holders, needed, fastestWaiting)) {
    auto& conn = who[i];
    conn->Stats().chosen.store(true, std::memory_order_relaxed);
    net::post(conn->Executor(), [conn] { conn->Yield(); });
  }
}

// Every quarter second: bodies that wait may find holders that have become
// slow, and an accept held at the cap may find a connection to close.
void HttpServer::Impl::armTick() {
  if (core.stopping.load()) return;
  tick.expires_after(std::chrono::milliseconds(250));
  tick.async_wait([this](const boost::system::error_code& ec) {
    if (ec || core.stopping.load()) return;
    makeRoomForBodies();
    bool retry = false;
    {
      MutexLock lock(mu);
      if (acceptHeld) {
        acceptHeld = false;
        retry = true;
      }
    }
    if (retry) armAccept();
    armTick();
  });
}

void HttpServer::Impl::armAccept() {
  if (core.stopping.load() || !acceptor.is_open()) return;
  acceptor.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) { onAcceptReady(ec); });
}

void HttpServer::Impl::onAcceptReady(const boost::system::error_code& ec) {
  if (core.stopping.load() || ec == net::error::operation_aborted) return;
  if (ec) {
    logAcceptError(ec.value());
    pause.expires_after(limits.accept_pause);
    pause.async_wait([this](const boost::system::error_code& e) {
      if (!e) armAccept();
    });
    return;
  }
  // A batch, then back to the readiness wait, so that the connections'
  // handlers on this thread get their turn.
  for (int i = 0; i < 64; ++i) {
    std::shared_ptr<Connection> victim;  // released outside the lock: its end takes the lock
    bool atCap = false;
    {
      MutexLock lock(mu);
      if (active >= cap) {
        // Beyond the cap a connection waits in the listen queue until one
        // closes for it, or ends.
        if (ConnectionWaiting(acceptor.native_handle())) makeRoomForConnection(&victim);
        acceptHeld = atCap = true;
      }
    }
    if (atCap) {
      if (victim) net::post(victim->Executor(), [victim] { victim->Close(); });
      return;
    }
    sockaddr_in peer{};
    const int fd = accept(acceptor.native_handle(), &peer);
    if (fd >= 0) {
      admit(fd, peer);
      continue;
    }
    const int err = errno;
    switch (DecideAcceptError(err)) {
      case AcceptAction::kWait:
        return armAccept();
      case AcceptAction::kRetry:
        continue;
      case AcceptAction::kLogAndGoOn:
        logAcceptError(err);
        continue;
      case AcceptAction::kLogAndPause:
        logAcceptError(err);
        pause.expires_after(limits.accept_pause);
        pause.async_wait([this](const boost::system::error_code& e) {
          if (!e) armAccept();
        });
        return;
    }
  }
  armAccept();
}

void HttpServer::Impl::admit(int fd, const sockaddr_in& peer) {
  const uint32_t addr = peer.sin_addr.s_addr;
  if (admission) {
    bool admitted = false;
    try {
      admitted = admission(fd, peer);
    } catch (...) {
      admitted = false;
    }
    if (!admitted) {
      ::close(fd);
      return;
    }
  }
  {
    MutexLock lock(mu);
    int& fromPeer = perPeer[addr];
    if (core.stopping.load() || fromPeer >= limits.max_connections_per_peer) {
      if (fromPeer == 0) perPeer.erase(addr);
      ::close(fd);  // one peer address holds no more: closed at once
      return;
    }
    ++fromPeer;
    ++active;
  }
  net::io_context& ioc = *contexts[nextContext++ % contexts.size()];
  std::shared_ptr<Connection> conn;
  try {
    conn = std::make_shared<Connection>(core, ioc, addr, Clock::now());
  } catch (const std::exception&) {
    ::close(fd);  // no memory for this connection: refuse it
    MutexLock lock(mu);
    --active;
    if (--perPeer[addr] <= 0) perPeer.erase(addr);
    return;
  }
  if (!conn->Adopt(fd)) return;  // counted down as conn ends
  bool registered = false;
  {
    MutexLock lock(mu);
    // Stop marks the server stopping before it lists the connections under
    // this lock: a connection is either in that list or sees the mark here.
    registered = !core.stopping.load();
    if (registered) conns[conn.get()] = conn;
  }
  if (!registered) return;  // conn closes and is counted down as it goes, outside the lock
  net::post(ioc, [conn] { conn->Start(); });
}

void HttpServer::Impl::logAcceptError(int err) {
  if (!acceptLog.ShouldLog(err, Clock::now())) return;
  LOG_ERRORF("http server: accept failed: %s (the server goes on; this error is logged at most once a minute)",
             ErrnoText(err).c_str());
}

HttpServer::HttpServer(Handler* handler, ServerLimits limits) : impl_(new Impl(handler, limits)) {}

HttpServer::~HttpServer() { Stop(); }

Error HttpServer::Listen(const std::string& host, const std::string& port) {
  const std::string shown = (host.empty() ? std::string("0.0.0.0") : host) + ":" + port;
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    return Errorf("listen tcp %s: invalid port", shown.c_str());
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoul(port)));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!host.empty() && ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    return Errorf("listen tcp %s: not an IPv4 address", shown.c_str());
  }
  // Opened close-on-exec (Asio would open it without), then handed to Asio.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errorf("listen tcp %s: socket: %s", shown.c_str(), ErrnoText(errno).c_str());
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // a failure only delays a restart
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    ::close(fd);
    return Errorf("listen tcp %s: bind: %s", shown.c_str(), ErrnoText(err).c_str());
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    return Errorf("listen tcp %s: listen: %s", shown.c_str(), ErrnoText(err).c_str());
  }
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  boost::system::error_code ec;
  impl_->acceptor.assign(tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return Errorf("listen tcp %s: %s", shown.c_str(), ec.message().c_str());
  }
  port_ = ntohs(bound.sin_port);
  impl_->cap = ConnectionCap(impl_->limits.max_connections, OpenFileLimit(), impl_->limits.fd_reserve);
  return Error();
}

int HttpServer::MaxConnections() const { return impl_->cap; }

void HttpServer::SetAcceptForTest(AcceptFn accept) { impl_->accept = std::move(accept); }

void HttpServer::SetAdmission(AdmitFn admit) { impl_->admission = std::move(admit); }

Error HttpServer::Serve() {
  Impl& s = *impl_;
  {
    MutexLock lock(s.runMu);
    if (s.core.stopping.load() || s.serving) return Error();
    if (!s.acceptor.is_open()) return Error("serve: the server is not listening");
    s.serving = true;
    for (auto& c : s.contexts) s.guards.push_back(net::make_work_guard(*c));
  }
  LOG_INFOF("http server: %zu I/O threads, %d workers, at most %d connections (%d from one address), "
            "at most %zu MiB held by connections",
            s.contexts.size(), s.limits.worker_threads < 1 ? 1 : s.limits.worker_threads, s.cap,
            s.limits.max_connections_per_peer, MemoryBound() >> 20);
  std::vector<std::thread> io;
  Error err;
  try {
    s.core.workers.Start();
    for (size_t i = 1; i < s.contexts.size(); ++i) io.emplace_back([&s, i] { RunContext(*s.contexts[i]); });
    net::post(*s.contexts[0], [&s] {
      s.armAccept();
      s.armTick();
    });
  } catch (const std::exception& e) {
    err = Errorf("serve: cannot start the server's threads: %s", e.what());
    s.core.stopping.store(true);
    s.core.workers.Stop();
    MutexLock lock(s.runMu);
    s.guards.clear();
  }
  RunContext(*s.contexts[0]);
  for (std::thread& t : io) t.join();
  {
    MutexLock lock(s.runMu);
    s.serving = false;
  }
  s.runChanged.NotifyAll();
  return err;
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  s.core.stopping.store(true);
  std::vector<std::weak_ptr<Connection>> open;
  {
    MutexLock lock(s.mu);
    for (const auto& [ptr, weak] : s.conns) open.push_back(weak);
  }
  bool serving = false;
  {
    MutexLock lock(s.runMu);
    serving = s.serving;
  }
  if (serving) {
    net::post(*s.contexts[0], [&s] {
      boost::system::error_code ec;
      s.acceptor.close(ec);
      s.pause.cancel();
      s.tick.cancel();
    });
    for (const auto& weak : open) {
      if (auto conn = weak.lock()) net::post(conn->Executor(), [conn] { conn->Close(); });
    }
  }
  // Running handlers finish and post their answers, which find their
  // connections closed; queued ones are dropped.
  s.core.workers.Stop();
  MutexLock lock(s.runMu);
  s.guards.clear();
  while (s.serving) s.runChanged.Wait(s.runMu);
  if (s.acceptor.is_open()) {
    boost::system::error_code ec;
    s.acceptor.close(ec);
  }
}

size_t HttpServer::HeldBytes() { return impl_->core.budget.Used(); }

size_t HttpServer::MemoryBound() const {
  const ServerLimits& l = impl_->limits;
  const size_t perConnection = l.small_body + l.max_header + l.max_header_fields * kHeaderFieldCost;
  return l.body_budget + static_cast<size_t>(impl_->cap) * perConnection;
}

int HttpServer::ActiveConnections() {
  MutexLock lock(impl_->mu);
  return impl_->active;
}

}  // namespace platform::http
