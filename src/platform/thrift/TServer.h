// The framed RPC server: TCP, one thread per connection, the messages of one
// connection handled one after another by the one processor.
//
// At most MaxConnections() connections are served at once (kMaxConnections
// unless set lower or higher), so at most that many connection threads exist.
// At the cap one more connection is accepted and admitted (the admission
// check then runs on the accepting thread); it takes the place of the
// connection idle longest between calls, which is closed for it
// (PickConnectionToClose, platform/http/RoomPolicy.h). A connection is in a
// call from the first byte of a message until its answer is written, and
// while the next message's bytes have already arrived: such a connection is
// never closed to make room. While every connection is in a call the
// admitted one waits until one becomes idle or ends; further connections
// wait in the listen queue. A connection refused by the admission check
// takes nobody's place.
//
// After each message the connection is kept or closed as ProcessResult says.
// A transport failure other than the end of input writes "error processing
// request: <error>" to standard error; a fault that escapes the processor
// writes "panic in processor: <fault>: <stack>" and closes that connection
// only. No time-outs are set.
//
// An admission check, when set, runs on each new connection's thread before
// anything is read: a connection it refuses is closed without an answer, and
// so is one whose check throws ("panic in admission check: ..." on standard
// error).
// It costs a new connection one call and an open connection nothing. The
// connection holds its slot while the check runs; a refused one frees it as
// soon as it is closed.
//
// A failed accept never ends serving: an interrupted or aborted one is
// retried at once; any other (out of descriptors or memory, or an error not
// known to pass) writes "accept failed: <error>" to standard error, at most
// once a minute for the same error, and accepting goes on after 100 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/Error.h"
#include "platform/base/Mutex.h"
#include "platform/http/AcceptPolicy.h"
#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TFramedTransport.h"
#include "platform/thrift/TProcessor.h"

namespace platform::thrift {

// Connections the RPC server serves at once: each has its own thread, and a
// local client needs one or two. Connections beyond it wait in the kernel's
// listen queue.
inline constexpr int kMaxConnections = 64;

// Serves one connection over `stream` until it ends. The fault guard and both
// diagnostic lines live here, so tests and the fuzz target can drive it
// without a socket. `between_calls`, when set, is called before each
// message is read from the stream (not for a message that was already read
// with the frame of the one before).
void ServeConnection(TByteStream* stream, TProcessor* processor,
                     size_t max_frame = kDefaultMaxFrameSize,
                     const std::function<void()>& between_calls = nullptr);

// Lifetime: Listen (or SetAddress, then ListenAndServe), then Serve on some
// thread; Stop (from any thread but a connection's) ends Serve, closes every
// connection and joins their threads. The processor must outlive the server.
class TFramedServer {
 public:
  explicit TFramedServer(TProcessor* processor, size_t max_frame = kDefaultMaxFrameSize);
  ~TFramedServer();
  TFramedServer(const TFramedServer&) = delete;
  TFramedServer& operator=(const TFramedServer&) = delete;

  // Checks and keeps "host:port" (an IPv4 address and a decimal port) without
  // opening anything; fails when the address cannot be set up.
  Error SetAddress(const std::string& address);
  // Listens on the kept address, then serves as Serve does. Fails when it
  // cannot listen (for example the port is in use) or accepting fails.
  Error ListenAndServe();
  // Binds and listens on an IPv4 address; port 0 takes an ephemeral port.
  Error Listen(const std::string& host, uint16_t port);
  // The bound port, after Listen.
  uint16_t Port() const { return port_; }
  // Accepts connections until Stop.
  Error Serve();
  void Stop();

  // Decides, on the connection's thread, whether the accepted socket `fd` is
  // served; set before Serve. Must not close `fd`.
  void SetAdmission(std::function<bool(int fd)> admit) { admit_ = std::move(admit); }
  // Caps the connections served at once (at least 1); set before Serve.
  void SetMaxConnections(int max) { max_connections_ = max < 1 ? 1 : max; }
  int MaxConnections() const { return max_connections_; }
  // Connections served now that are idle between calls (for tests).
  int IdleConnections() EXCLUDES(mu_);
  // Replaces accept4 (for tests that make accepting fail).
  using AcceptFn = std::function<int(int listen_fd)>;
  void SetAcceptForTest(AcceptFn accept) { accept_ = std::move(accept); }

 private:
  using ThreadList = std::list<std::thread>;
  // What making room needs to know of one served connection. `stage` moves
  // kInCall -> kIdle on its own thread (between calls), kIdle -> kInCall on
  // that thread when a message's first bytes arrive, and kIdle -> kClosing
  // on the accepting thread, which then shuts the socket down; the two
  // kIdle moves are compare-and-swaps, so a call that has begun is never
  // closed.
  struct Served {
    enum Stage : int { kInCall, kIdle, kClosing };
    explicit Served(int socket);
    const int fd;
    const int64_t accepted_ns;
    std::atomic<int> stage{kInCall};  // in a call while the admission check runs
    std::atomic<int64_t> idle_since_ns{0};
  };
  // Takes a slot and starts the connection's thread; false when stopping.
  // `admitted`: the admission check has passed already.
  bool StartConnection(int fd, bool admitted) EXCLUDES(mu_);
  // Runs the admission check (true when none is set).
  bool Admits(int fd);
  bool AtCap() EXCLUDES(mu_);
  // At the cap: makes room for one more connection and waits until a slot
  // is free; false when Stop came first.
  bool WaitForRoom() EXCLUDES(mu_);
  // Closes the connection idle longest, unless one is closing already.
  void MakeRoom() REQUIRES(mu_);
  // The connection's thread is between calls: idle, unless the next call's
  // bytes have arrived.
  void BetweenCalls(Served* conn) EXCLUDES(mu_);
  void RunConnection(std::shared_ptr<Served> conn, bool admitted, ThreadList::iterator self) EXCLUDES(mu_);
  // Joins the connection threads that have ended and frees their slots.
  void JoinEnded() EXCLUDES(mu_);
  // Logs a failed accept unless the same error was logged within a minute.
  void LogAcceptError(int err);
  // Waits `pause`, or less when Stop comes first.
  void PauseAccepting(std::chrono::milliseconds pause) EXCLUDES(mu_);

  TProcessor* processor_;
  size_t max_frame_;
  std::string host_;  // the address kept by SetAddress
  uint16_t want_port_ = 0;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::function<bool(int)> admit_;
  AcceptFn accept_;
  int max_connections_ = kMaxConnections;  // read-only while serving
  platform::http::ErrorThrottle accept_log_{std::chrono::minutes(1)};  // the accepting thread's

  Mutex mu_;
  // A connection ended or (while room is wanted) became idle, a thread was
  // joined, or Stop began.
  CondVar changed_;
  std::map<int, std::shared_ptr<Served>> conns_ GUARDED_BY(mu_);  // open connections by socket
  std::atomic<bool> room_wanted_{false};  // the accepting thread waits for a connection to close
  // A slot is taken before a connection's thread starts and freed once that
  // thread has been joined, so the slots bound the threads.
  int slots_ GUARDED_BY(mu_) = 0;
  ThreadList running_ GUARDED_BY(mu_);  // connection threads still serving
  ThreadList ended_ GUARDED_BY(mu_);    // threads past their last use of the server, to be joined
};

// Listens on host:port and serves until the server ends. Returns an error
// when the address cannot be set up.
Error ServeFramed(const std::string& host, uint16_t port, TProcessor* processor);

}  // namespace platform::thrift
