// The server under concurrent load: requests marked for the I/O threads are
// answered while every worker is blocked, the thread count stays fixed
// whatever the connections, and the body budget is reserved before a body
// is read, shared fairly between peer addresses, never held against small
// bodies and answered 503 when it is not free in time.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http/ServerFixture.h"
#include "platform/log/Log.h"
#include "support/HttpTestClient.h"
#include "support/TestUtil.h"

namespace {

using httptest::Clock;
using httptest::MsSince;
using httptest::TestServer;
using platform::http::ServerLimits;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::LoopbackSource;
using testutil::RequestText;

// True when nothing arrives on the connection within `ms`.
bool Quiet(HttpTestClient& c, int ms) {
  pollfd p{c.fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 0;
}

TEST(HttpServerConcurrencyTest, IoThreadRequestsAreAnsweredWhileEveryWorkerIsBlocked) {
  ServerLimits limits;
  limits.worker_threads = 2;
  TestServer s(limits);
  // Two requests block both workers, two more queue behind them.
  std::vector<std::unique_ptr<HttpTestClient>> blocked;
  for (int i = 0; i < 4; ++i) {
    blocked.push_back(std::make_unique<HttpTestClient>(s.port()));
    ASSERT_TRUE(blocked.back()->Send(RequestText("POST", "/block", std::to_string(i))));
  }
  ASSERT_TRUE(s.handler.gate.WaitForWaiters(2));
  // Answered at all while the gate is shut: served on an I/O thread (a
  // worker would never answer). The wait only does not hang.
  HttpTestClient check(s.port());
  HttpAnswer a;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(check.Send(RequestText("GET", "/check", "{}")));
    ASSERT_TRUE(check.Read(&a, 20000)) << i;
    EXPECT_EQ(a.body, "GET /check {}");
  }
  EXPECT_TRUE(Quiet(*blocked[0], 100));
  // A body over small_body is decoded on a worker even for "/check".
  HttpTestClient bigCheck(s.port());
  ASSERT_TRUE(bigCheck.Send(RequestText("POST", "/check", std::string(limits.small_body + 1, 'c'))));
  EXPECT_TRUE(Quiet(bigCheck, 200));
  s.handler.gate.Open();
  for (auto& c : blocked) {
    ASSERT_TRUE(c->Read(&a));
    EXPECT_EQ(a.body.rfind("POST /block ", 0), 0u) << a.body;
  }
  ASSERT_TRUE(bigCheck.Read(&a));
  EXPECT_EQ(a.body.size(), std::string("POST /check ").size() + limits.small_body + 1);
}

TEST(HttpServerConcurrencyTest, ThreadCountDoesNotGrowWithConnections) {
  // The log's writer thread starts with the first record; the server logs.
  LOG_INFO("threads before the server starts");
  vlog::Flush();
  const int before = testutil::ThreadCount();
  ServerLimits limits;
  limits.io_threads = 2;
  limits.worker_threads = 3;
  TestServer s(limits);
  HttpAnswer a;
  {
    HttpTestClient first(s.port());
    ASSERT_TRUE(first.Call("POST", "/x", "1", &a));
  }
  // The thread that serves is the first I/O thread.
  const int serving = testutil::ThreadCount();
  EXPECT_EQ(serving, before + 2 + 3);
  std::vector<std::unique_ptr<HttpTestClient>> conns;
  for (int i = 0; i < 200; ++i) {
    conns.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2 + i / 20)));
    ASSERT_TRUE(conns.back()->Send(RequestText("POST", "/x", std::to_string(i))));
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(conns[i]->Read(&a)) << i;
    EXPECT_EQ(a.body, "POST /x " + std::to_string(i));
  }
  ASSERT_TRUE(s.WaitActive(200));
  EXPECT_EQ(testutil::ThreadCount(), serving);
}

TEST(HttpServerConcurrencyTest, BodyBudgetIsReservedBeforeTheBodyAndSharedByPeers) {
  ServerLimits limits;
  limits.max_body = 8192;
  limits.small_body = 512;
  limits.body_budget = 6144;
  limits.body_budget_per_peer = 4096;
  // Long enough that the looks for silence below end before it on a loaded
  // machine.
  limits.budget_wait = std::chrono::milliseconds(2000);
  limits.refusal_linger = std::chrono::milliseconds(100);
  TestServer s(limits);
  const std::string expect = "Expect: 100-continue\r\n";
  auto header = [](const std::string& target, size_t length, const std::string& extra = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: t\r\n" + extra + "Content-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  HttpAnswer a;

  // 127.0.0.2 holds its whole part in a handler that waits.
  HttpTestClient holder(s.port(), LoopbackSource(2));
  ASSERT_TRUE(holder.Send(header("/block", 4096) + std::string(4096, 'h')));
  ASSERT_TRUE(s.handler.gate.WaitForWaiters(1));

  // Its next body waits before it is read: no "100 Continue" comes.
  HttpTestClient waiting(s.port(), LoopbackSource(2));
  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(waiting.Send(header("/x", 2048, expect)));
  EXPECT_TRUE(Quiet(waiting, 300));

  // Another address is served at once, and so is a small body from the first
  // (one that waited would be answered 503 at the end of the wait).
  HttpTestClient other(s.port(), LoopbackSource(3));
  ASSERT_TRUE(other.Send(header("/x", 2048) + std::string(2048, 'o')));
  ASSERT_TRUE(other.Read(&a, 20000));
  EXPECT_EQ(a.status, 200);
  HttpTestClient small(s.port(), LoopbackSource(2));
  ASSERT_TRUE(small.Send(header("/x", 512) + std::string(512, 's')));
  ASSERT_TRUE(small.Read(&a, 20000));
  EXPECT_EQ(a.status, 200);

  // Not granted within the wait: 503, then closed. The wait is the
  // behaviour: it starts when the server has read the header, after
  // `asked`, on the same steady clock, so the 503 comes no sooner than the
  // wait after it.
  ASSERT_TRUE(waiting.Read(&a, 20000));
  EXPECT_EQ(a.status, 503);
  EXPECT_GE(MsSince(asked), 2000);
  EXPECT_EQ(a.headers["connection"], "close");
  EXPECT_TRUE(waiting.WaitClosed(3000));

  // A body that would pass the total waits until the holder's handler has
  // answered, then is invited and served.
  HttpTestClient later(s.port(), LoopbackSource(4));
  ASSERT_TRUE(later.Send(header("/x", 4096, expect)));
  EXPECT_TRUE(Quiet(later, 200));
  s.handler.gate.Open();
  ASSERT_TRUE(holder.Read(&a));
  EXPECT_EQ(a.status, 200);
  char b[256];
  pollfd p{later.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  ssize_t n = ::recv(later.fd(), b, sizeof b, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(b, static_cast<size_t>(n)).rfind("HTTP/1.1 100 Continue", 0), 0u);
  ASSERT_TRUE(later.Send(std::string(4096, 'l')));
  ASSERT_TRUE(later.Read(&a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), std::string("POST /x ").size() + 4096);
}

}  // namespace
