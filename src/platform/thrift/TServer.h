// The framed RPC server: TCP, one thread per connection, the messages of one
// connection handled one after another by the one processor.
//
// After each message the connection is kept or closed as ProcessResult says.
// A transport failure other than the end of input writes "error processing
// request: <error>" to standard error; a fault that escapes the processor
// writes "panic in processor: <fault>: <stack>" and closes that connection
// only. No time-outs are set.
//
// An admission check, when set, runs on each new connection's thread before
// anything is read: a connection it refuses is closed without an answer.
// It costs a new connection one call and an open connection nothing.
//
// A failed accept never ends serving: an interrupted or aborted one is
// retried at once; any other (out of descriptors or memory, or an error not
// known to pass) writes "accept failed: <error>" to standard error, at most
// once a minute for the same error, and accepting goes on after 100 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/Error.h"
#include "platform/http/AcceptPolicy.h"
#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TFramedTransport.h"
#include "platform/thrift/TProcessor.h"

namespace platform::thrift {

// Serves one connection over `stream` until it ends. The fault guard and both
// diagnostic lines live here, so tests and the fuzz target can drive it
// without a socket.
void ServeConnection(TByteStream* stream, TProcessor* processor,
                     size_t max_frame = kDefaultMaxFrameSize);

// Lifetime: Listen (or SetAddress, then ListenAndServe), then Serve on some
// thread; Stop (from any thread) ends Serve, closes every connection and waits
// for their threads. The processor must outlive the server.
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
  // Replaces accept4 (for tests that make accepting fail).
  using AcceptFn = std::function<int(int listen_fd)>;
  void SetAcceptForTest(AcceptFn accept) { accept_ = std::move(accept); }

 private:
  void RunConnection(int fd);
  // Logs a failed accept unless the same error was logged within a minute.
  void LogAcceptError(int err);
  // Waits `pause`, or less when Stop comes first.
  void PauseAccepting(std::chrono::milliseconds pause);

  TProcessor* processor_;
  size_t max_frame_;
  std::string host_;  // the address kept by SetAddress
  uint16_t want_port_ = 0;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::function<bool(int)> admit_;
  AcceptFn accept_;
  platform::http::ErrorThrottle accept_log_{std::chrono::minutes(1)};  // the accepting thread's

  std::mutex mu_;               // guards conn_fds_ and active_
  std::condition_variable idle_;  // a connection ended, or Stop began
  std::set<int> conn_fds_;      // open connection sockets
  int active_ = 0;              // connection threads still running
};

// Listens on host:port and serves until the server ends. Returns an error
// when the address cannot be set up.
Error ServeFramed(const std::string& host, uint16_t port, TProcessor* processor);

}  // namespace platform::thrift
