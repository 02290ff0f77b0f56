// A served HttpServer on 127.0.0.1 for the server's tests, with a handler
// that echoes requests, blocks on a gate for "/block" and answers "/check"
// on the I/O threads.
#pragma once


#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http/HttpServer.h"

namespace httptest {

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Requests wait at a gate until it opens.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // True once `n` requests wait, within `ms` (the default does not hang).
  bool WaitForWaiters(int n, int ms = 20000) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// Answers "<method> <target> <body>". "/block" first waits at the gate;
// "/check" is served on the I/O threads, the rest on the workers. Refusals
// get 413, 503 or 400 and "refused".
struct EchoHandler : platform::http::Handler {
  Gate gate;

  bool ServesOnIoThread(const platform::http::Request& r) override { return r.target == "/check"; }
  void Serve(const platform::http::Request& r, platform::http::Response* res) override {
    if (r.target == "/block") gate.Wait();
    res->status = 200;
    res->headers = {{"X-Test", "echo"}};
    res->body = r.method + " " + r.target + " " + r.body;
  }
  void Refuse(platform::http::Refusal why, platform::http::Response* res) override {
    using platform::http::Refusal;
    res->status = why == Refusal::kBodyTooLarge ? 413 : why == Refusal::kBusy ? 503 : 400;
    res->body = "refused";
  }
};

struct TestServer {
  EchoHandler handler;
  platform::http::HttpServer server;
  std::thread thread;
  Error served;

  explicit TestServer(platform::http::ServerLimits limits = platform::http::ServerLimits(),
                      platform::http::AcceptFn accept = nullptr)
      : server(&handler, limits) {
    Error err = server.Listen("127.0.0.1", "0");
    EXPECT_FALSE(err) << err.message();
    if (accept) server.SetAcceptForTest(std::move(accept));
    thread = std::thread([this] { served = server.Serve(); });
  }
  ~TestServer() {
    handler.gate.Open();
    server.Stop();
    thread.join();
  }
  uint16_t port() const { return server.Port(); }
  // True once the server holds `n` connections, within `ms` (the default
  // does not hang).
  bool WaitActive(int n, int ms = 20000) {
    for (Clock::time_point t = Clock::now(); MsSince(t) < ms;) {
      if (server.ActiveConnections() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server.ActiveConnections() == n;
  }
};

}  // namespace httptest
