#include "platform/thrift/TServer.h"

#include <arpa/inet.h>
#include <execinfo.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "platform/http/RoomPolicy.h"
#include "platform/thrift/TBinaryProtocol.h"

namespace platform::thrift {

namespace {

// The calling thread's stack as text, one frame a line.
std::string StackText() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += names ? names[i] : "?";
    out += '\n';
  }
  std::free(names);
  return out;
}

// Writes "panic in <where>: <fault>: <stack>".
void ReportFault(const char* where, const char* what) {
  std::string line = std::string("panic in ") + where + ": " + what + ": " + StackText();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Bytes of a next message wait unread on the socket.
bool NextCallArrived(int fd) {
  int waiting = 0;
  return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A served connection's socket that moves it into a call when a message's
// first bytes arrive while it is idle, and reads as ended when it was chosen
// to make room first.
class WatchedSocketStream : public TByteStream {
 public:
  WatchedSocketStream(int fd, std::atomic<int>* stage, int idle, int in_call)
      : socket_(fd), stage_(stage), idle_(idle), in_call_(in_call) {}
  TError ReadSome(uint8_t* buf, size_t max, size_t* got) override {
    TError e = socket_.ReadSome(buf, max, got);
    if (e || *got == 0 || stage_->load() == in_call_) return e;
    int expected = idle_;
    if (!stage_->compare_exchange_strong(expected, in_call_)) {
      *got = 0;  // closed to make room before this call began: it is not served
      return TError::Transport(kTransportEndOfFile, "EOF");
    }
    return e;
  }
  TError WriteAll(const uint8_t* buf, size_t n) override { return socket_.WriteAll(buf, n); }

 private:
  TSocketStream socket_;
  std::atomic<int>* stage_;
  const int idle_, in_call_;
};

}  // namespace

void ServeConnection(TByteStream* stream, TProcessor* processor, size_t max_frame,
                     const std::function<void()>& between_calls) {
  try {
    TFramedTransport trans(stream, max_frame);
    TBinaryProtocol proto(&trans);
    for (;;) {
      if (between_calls && trans.RemainingBytes() == 0) between_calls();
      ProcessResult r = processor->Process(&proto, &proto);
      if (r.err.kind() == ErrorKind::kTransport) {
        if (!r.err.IsEndOfFile()) {
          std::string line = "error processing request: " + r.err.message() + "\n";
          std::fwrite(line.data(), 1, line.size(), stderr);
        }
        return;
      }
      if (r.err.kind() == ErrorKind::kApplication && r.err.code() == 1) continue;
      if (!r.ok) return;
    }
  } catch (const std::exception& e) {
    ReportFault("processor", e.what());
  } catch (...) {
    ReportFault("processor", "unknown exception");
  }
}

TFramedServer::TFramedServer(TProcessor* processor, size_t max_frame)
    : processor_(processor), max_frame_(max_frame) {}

TFramedServer::~TFramedServer() {
  Stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

Error TFramedServer::SetAddress(const std::string& address) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) return Errorf("address \"%s\": missing port", address.c_str());
  std::string host = address.substr(0, colon);
  std::string port = address.substr(colon + 1);
  in_addr ip{};
  if (::inet_pton(AF_INET, host.c_str(), &ip) != 1) {
    return Errorf("address \"%s\": not an IPv4 address", address.c_str());
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    return Errorf("address \"%s\": invalid port", address.c_str());
  }
  host_ = host;
  want_port_ = static_cast<uint16_t>(std::stoul(port));
  return Error();
}

Error TFramedServer::ListenAndServe() {
  if (host_.empty()) return Error("serve: no address set");
  if (Error err = Listen(host_, want_port_)) return err;
  return Serve();
}

Error TFramedServer::Listen(const std::string& host, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    return Errorf("listen %s:%u: not an IPv4 address", host.c_str(), unsigned(port));
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errorf("listen %s:%u: socket: %s", host.c_str(), unsigned(port), std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    Error err = Errorf("listen %s:%u: %s", host.c_str(), unsigned(port), std::strerror(errno));
    ::close(fd);
    return err;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen_fd_ = fd;
  return Error();
}

TFramedServer::Served::Served(int socket) : fd(socket), accepted_ns(NowNs()) {}

Error TFramedServer::Serve() {
  if (listen_fd_ < 0) return Error("serve: the server is not listening");
  for (;;) {
    JoinEnded();
    if (stopping_.load()) break;
    int fd = accept_ ? accept_(listen_fd_) : ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (stopping_.load()) break;
      switch (platform::http::DecideAcceptError(err)) {
        case platform::http::AcceptAction::kWait:  // a blocking socket: only after a time-out
        case platform::http::AcceptAction::kRetry:
          continue;
        case platform::http::AcceptAction::kLogAndGoOn:
          LogAcceptError(err);  // that one connection is lost
          continue;
        case platform::http::AcceptAction::kLogAndPause:
          // Out of descriptors or memory, or an error that may repeat at
          // once: never spin on it, never stop serving.
          LogAcceptError(err);
          PauseAccepting(std::chrono::milliseconds(100));
          continue;
      }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool admitted = false;
    if (AtCap()) {
      // Only a connection that is to be served takes another's place.
      if (!Admits(fd)) {
        ::close(fd);
        continue;
      }
      admitted = true;
      if (!WaitForRoom()) {
        ::close(fd);
        break;
      }
    }
    if (!StartConnection(fd, admitted)) break;
  }
  return Error();
}

int TFramedServer::IdleConnections() {
  MutexLock lock(mu_);
  int n = 0;
  for (const auto& [fd, conn] : conns_) n += conn->stage.load() == Served::kIdle;
  return n;
}

bool TFramedServer::AtCap() {
  MutexLock lock(mu_);
  return slots_ >= max_connections_;
}

bool TFramedServer::WaitForRoom() {
  for (;;) {
    JoinEnded();
    MutexLock lock(mu_);
    if (stopping_.load()) return false;
    if (slots_ < max_connections_) {
      room_wanted_.store(false);
      return true;
    }
    if (!ended_.empty()) continue;  // a slot comes back once its thread is joined
    // Set before the connections are looked at: one that becomes idle after
    // that wakes this thread (BetweenCalls).
    room_wanted_.store(true);
    MakeRoom();
    if (ended_.empty()) changed_.Wait(mu_);
  }
}

void TFramedServer::MakeRoom() {
  for (;;) {
    const int64_t now = NowNs();
    std::vector<platform::http::ConnectionFacts> facts;
    std::vector<Served*> who;
    facts.reserve(conns_.size());
    who.reserve(conns_.size());
    // Earliest idle first, so that a tie in whole milliseconds goes to the
    // one idle longest.
    std::vector<std::pair<int64_t, Served*>> order;
    order.reserve(conns_.size());
    for (const auto& [fd, conn] : conns_) order.emplace_back(conn->idle_since_ns.load(), conn.get());
    std::sort(order.begin(), order.end());
    for (const auto& [since, conn] : order) {
      platform::http::ConnectionFacts f;
      const int stage = conn->stage.load();
      f.stage = stage == Served::kIdle      ? platform::http::Stage::kIdle
                : stage == Served::kClosing ? platform::http::Stage::kClosing
                                            : platform::http::Stage::kServing;
      f.age = std::chrono::milliseconds((now - conn->accepted_ns) / 1000000);
      if (stage == Served::kIdle) {
        f.waiting = std::chrono::milliseconds((now - since) / 1000000);
      }
      facts.push_back(f);
      who.push_back(conn);
    }
    const platform::http::RoomChoice choice = platform::http::PickConnectionToClose(facts);
    if (choice.alreadyComing || !choice.close) return;
    Served* victim = who[*choice.close];
    int expected = Served::kIdle;
    if (NextCallArrived(victim->fd)) {
      // Its thread has yet to read them: it is in a call already.
      (void)victim->stage.compare_exchange_strong(expected, Served::kInCall);
      continue;
    }
    if (victim->stage.compare_exchange_strong(expected, Served::kClosing)) {
      // Its thread reads the end of input and ends; the socket stays open
      // until then (it is closed under mu_), so the descriptor is still its.
      ::shutdown(victim->fd, SHUT_RDWR);
      return;
    }
    // Its next call began meanwhile: look again.
  }
}

void TFramedServer::BetweenCalls(Served* conn) {
  if (NextCallArrived(conn->fd)) return;  // it stays in a call
  conn->idle_since_ns.store(NowNs());
  int expected = Served::kInCall;
  if (!conn->stage.compare_exchange_strong(expected, Served::kIdle)) return;
  if (room_wanted_.load()) {
    MutexLock lock(mu_);
    changed_.NotifyAll();
  }
}

bool TFramedServer::StartConnection(int fd, bool admitted) {
  MutexLock lock(mu_);
  if (stopping_.load()) {
    ::close(fd);
    return false;
  }
  // Without a thread for it the connection is refused.
  std::shared_ptr<Served> conn;
  try {
    conn = std::make_shared<Served>(fd);
    conns_.emplace(fd, conn);
    running_.emplace_back();
  } catch (const std::exception&) {
    conns_.erase(fd);
    ::close(fd);
    return true;
  }
  auto self = std::prev(running_.end());
  try {
    // The thread takes mu_ before it uses `self`, so its handle is in place.
    *self = std::thread(&TFramedServer::RunConnection, this, conn, admitted, self);
  } catch (const std::exception&) {
    running_.erase(self);
    conns_.erase(fd);
    ::close(fd);
    return true;
  }
  ++slots_;
  return true;
}

bool TFramedServer::Admits(int fd) {
  if (!admit_) return true;
  try {
    return admit_(fd);
  } catch (const std::exception& e) {
    ReportFault("admission check", e.what());  // refused, as a check that cannot answer
  } catch (...) {
    ReportFault("admission check", "unknown exception");
  }
  return false;
}

void TFramedServer::RunConnection(std::shared_ptr<Served> conn, bool admitted, ThreadList::iterator self) {
  const int fd = conn->fd;
  if (admitted || Admits(fd)) {
    WatchedSocketStream stream(fd, &conn->stage, Served::kIdle, Served::kInCall);
    ServeConnection(&stream, processor_, max_frame_, [this, c = conn.get()] { BetweenCalls(c); });
  }
  MutexLock lock(mu_);
  conns_.erase(fd);
  ::close(fd);
  ended_.splice(ended_.end(), running_, self);
  changed_.NotifyAll();
}

void TFramedServer::JoinEnded() {
  ThreadList done;
  {
    MutexLock lock(mu_);
    done.splice(done.end(), ended_);
  }
  if (done.empty()) return;
  for (std::thread& t : done) t.join();
  MutexLock lock(mu_);
  slots_ -= static_cast<int>(done.size());
  changed_.NotifyAll();
}

void TFramedServer::LogAcceptError(int err) {
  if (!accept_log_.ShouldLog(err, std::chrono::steady_clock::now())) return;
  std::string line = std::string("accept failed: ") + std::strerror(err) +
                     " (the server goes on; this error is written at most once a minute)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void TFramedServer::PauseAccepting(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  MutexLock lock(mu_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (stopping_.load() || now >= until) return;
    changed_.WaitFor(mu_, std::chrono::ceil<std::chrono::milliseconds>(until - now));
  }
}

void TFramedServer::Stop() {
  {
    MutexLock lock(mu_);
    stopping_.store(true);
    changed_.NotifyAll();  // ends a pause or a wait for a slot of the accepting thread
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    for (const auto& [fd, conn] : conns_) ::shutdown(fd, SHUT_RDWR);
  }
  for (;;) {
    JoinEnded();
    MutexLock lock(mu_);
    if (slots_ == 0) return;
    if (ended_.empty()) changed_.Wait(mu_);  // a thread ends, or the accepting thread joins one
  }
}

Error ServeFramed(const std::string& host, uint16_t port, TProcessor* processor) {
  TFramedServer server(processor);
  if (Error err = server.Listen(host, port)) return err;
  return server.Serve();
}

}  // namespace platform::thrift
