// Hostile hosts against the server's limits: slow bodies holding the whole
// body budget yield to a phone's body, a phone on a slow link keeps its share
// against hosts that trickle and reconnect, connections filling the cap from
// many addresses make room for a phone, and what a mix of connections holds
// stays within the memory bound and goes back to zero.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/ServerFixture.h"
#include "support/HttpTestClient.h"

namespace {

using httptest::Clock;
using httptest::MsSince;
using httptest::TestServer;
using platform::http::ServerLimits;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::LoopbackSource;
using testutil::RequestText;

std::string Header(size_t length, const std::string& extra = "") {
  return "POST /x HTTP/1.1\r\nHost: t\r\n" + extra + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Waits until `done` holds, within `ms` (the default does not hang).
template <typename F>
bool WaitFor(F done, int ms = 20000) {
  for (Clock::time_point t = Clock::now(); MsSince(t) < ms;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Sends `bytes` to each open client every 100 ms until stopped; a client
// whose send fails is left alone from then on.
class Trickler {
 public:
  Trickler(std::vector<std::unique_ptr<HttpTestClient>>* clients, size_t bytes)
      : thread_([this, clients, bytes] {
          std::vector<bool> failed(clients->size(), false);
          const std::string piece(bytes, 't');
          while (!stop_.load()) {
            for (size_t i = 0; i < clients->size(); ++i) {
              if (failed[i]) continue;
              failed[i] = ::send((*clients)[i]->fd(), piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  ~Trickler() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Four addresses hold the whole budget with bodies sent at 10 KiB/s. A
// phone's body from a fifth waits until the holders have been judged, then
// the slowest one yields (503) and the phone is served; the others hold on.
TEST(HttpServerConcurrencyTest, SlowBodiesHoldingTheBudgetYieldToAPhonesBody) {
  ServerLimits limits;
  limits.max_body = 1u << 20;
  limits.body_budget = 4u << 20;
  limits.body_budget_per_peer = 1u << 20;
  // A phone still waiting at the end of this is answered 503: served 200,
  // it got its share first.
  limits.budget_wait = std::chrono::milliseconds(30000);
  limits.refusal_linger = std::chrono::milliseconds(100);
  TestServer s(limits);
  std::vector<std::unique_ptr<HttpTestClient>> holders;
  for (int i = 0; i < 4; ++i) {
    holders.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2 + i)));
    ASSERT_TRUE(holders.back()->Send(Header(limits.max_body)));
  }
  ASSERT_TRUE(WaitFor([&] { return s.server.HeldBytes() >= limits.body_budget; }));
  Trickler trickle(&holders, 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  HttpTestClient phone(s.port(), LoopbackSource(20));
  const Clock::time_point asked = Clock::now();
  std::thread send([&] { EXPECT_TRUE(phone.Send(Header(limits.max_body) + std::string(limits.max_body, 'p'))); });
  HttpAnswer a;
  const bool answered = phone.Read(&a, 60000);  // does not hang: past the budget wait
  const int64_t waited = MsSince(asked);
  send.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), std::string("POST /x ").size() + limits.max_body);
  int busy = 0, open = 0;
  for (auto& h : holders) {
    pollfd p{h->fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) {
      ++open;
      continue;
    }
    HttpAnswer r;
    if (h->Read(&r, 1000) && r.status == 503) ++busy;
  }
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(open, 3);
  std::printf("the phone's body was served after %lld ms\n", static_cast<long long>(waited));
}

// Hosts that each hold connections declaring `declared` bytes of body, send
// a byte a second, and reconnect whenever they are closed (answered 503 or
// timed out).
class Tricklers {
 public:
  Tricklers(uint16_t port, int hosts, int each, size_t declared) {
    for (int h = 0; h < hosts; ++h) {
      for (int i = 0; i < each; ++i) from_.push_back(LoopbackSource(10 + h));
    }
    thread_ = std::thread([this, port, declared] {
      std::vector<std::unique_ptr<HttpTestClient>> conns(from_.size());
      Clock::time_point nextByte = Clock::now();
      while (!stop_.load()) {
        const bool drip = Clock::now() >= nextByte;
        if (drip) nextByte = Clock::now() + std::chrono::seconds(1);
        for (size_t i = 0; i < conns.size(); ++i) {
          pollfd p{conns[i] ? conns[i]->fd() : -1, POLLIN, 0};
          if (conns[i] && ::poll(&p, 1, 0) == 0) {
            if (drip) (void)::send(conns[i]->fd(), "t", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
          }
          if (conns[i]) reconnects_.fetch_add(1);  // answered or closed: again
          conns[i] = std::make_unique<HttpTestClient>(port, from_[i]);
          (void)conns[i]->Send(Header(declared));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~Tricklers() {
    stop_.store(true);
    thread_.join();
  }
  int reconnects() const { return reconnects_.load(); }

 private:
  std::vector<std::string> from_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

// Sends `body` on `c` at no more than `rate` bytes a second, in pieces of a
// tenth of that.
bool SendPaced(HttpTestClient& c, const std::string& body, size_t rate) {
  const size_t piece = rate / 10;
  for (size_t at = 0; at < body.size(); at += piece) {
    const Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
    if (!c.Send(std::string_view(body).substr(at, piece))) return false;
    std::this_thread::sleep_until(next);
  }
  return true;
}

// The phone link's limits (256 MiB of body budget, 64 MiB for one address
// and for one body): 8 hosts x 4 connections declare 64 MiB bodies and send
// a byte a second, reconnecting when closed. A phone on a weak link sends
// its 6 MiB chunk at 100 KiB/s: it gets its share, keeps it while the
// tricklers yield around it, and is answered 200. What the connections hold
// stays within the memory bound all along.
TEST(HttpServerConcurrencyTest, APhoneAtOneHundredKiBPerSecondKeepsItsShareAgainstTricklers) {
  const ServerLimits limits;
  TestServer s(limits);
  const size_t bound = s.server.MemoryBound();
  EXPECT_EQ(bound, size_t(384) << 20);
  Tricklers tricklers(s.port(), 8, 4, limits.max_body);
  ASSERT_TRUE(WaitFor([&] { return s.server.HeldBytes() >= limits.body_budget; }, 20000));

  const std::string chunk(6u << 20, 'p');
  HttpTestClient phone(s.port(), LoopbackSource(200));
  const Clock::time_point asked = Clock::now();
  std::atomic<bool> sent{false};
  std::thread send([&] {
    EXPECT_TRUE(phone.Send(Header(chunk.size())) && SendPaced(phone, chunk, 100u << 10));
    sent.store(true);
  });
  size_t held = 0;
  while (!sent.load()) {
    held = std::max(held, s.server.HeldBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  send.join();
  HttpAnswer a;
  ASSERT_TRUE(phone.Read(&a, 30000));
  const int64_t took = MsSince(asked);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), std::string("POST /x ").size() + chunk.size());
  EXPECT_LE(held, bound);
  EXPECT_GT(tricklers.reconnects(), 0) << "the tricklers yielded around the phone";
  std::printf("phone answered %d after %.1f s; tricklers reconnected %d times; held at most %zu MiB of a bound of "
              "%zu MiB\n",
              a.status, static_cast<double>(took) / 1000, tricklers.reconnects(), held >> 20, bound >> 20);
}

// 128 addresses fill the cap of 128, each with a body sent all but its last
// byte, and reconnect whenever they are closed: a phone of another address
// is still accepted and answered, at once.
TEST(HttpServerConcurrencyTest, PhoneIsAnsweredWhileHoldersFromManyAddressesFillTheCap) {
  ServerLimits limits;
  limits.max_connections = 128;
  // A phone that had to wait for a holder's deadline would wait minutes.
  limits.header_timeout = std::chrono::milliseconds(300000);
  limits.body_timeout = std::chrono::milliseconds(300000);
  TestServer s(limits);
  const std::string almost = Header(8192) + std::string(8191, 'h');
  std::vector<std::unique_ptr<HttpTestClient>> holders;
  for (int i = 0; i < 128; ++i) {
    holders.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2 + i)));
    ASSERT_TRUE(holders.back()->Send(almost));
  }
  ASSERT_TRUE(s.WaitActive(128));
  std::atomic<bool> done{false};
  std::atomic<int> reconnects{0};
  std::thread again([&] {
    while (!done.load()) {
      for (int i = 0; i < 128; ++i) {
        pollfd p{holders[i]->fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) continue;  // still held
        holders[i] = std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2 + i));
        (void)holders[i]->Send(almost);
        reconnects.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the holders are no longer young
  int64_t slowest = 0;
  for (int round = 0; round < 5; ++round) {
    HttpTestClient phone(s.port(), LoopbackSource(200));
    const Clock::time_point t0 = Clock::now();
    HttpAnswer a;
    // Answered within the read's bound, far below a holder's deadline.
    ASSERT_TRUE(phone.Call("POST", "/check", "{}", &a)) << round;
    EXPECT_EQ(a.body, "POST /check {}");
    slowest = std::max(slowest, MsSince(t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the holders press back in
  }
  EXPECT_TRUE(WaitFor([&] { return reconnects.load() >= 5; }));  // each phone took a holder's place
  done.store(true);
  again.join();
  EXPECT_LE(s.server.ActiveConnections(), 128);
  std::printf("slowest phone answer %lld ms, %d holders reconnected\n", static_cast<long long>(slowest),
              reconnects.load());
}

// Headers cut short, small bodies half sent, large bodies holding the whole
// budget and more waiting for it, headers full of fields: what the budget
// counts covers read buffers, parsed headers and bodies, stays within the
// bound, and goes back to zero once they leave.
TEST(HttpServerConcurrencyTest, HeldMemoryStaysWithinTheBoundWhateverTheMix) {
  ServerLimits limits;
  limits.max_connections = 64;
  limits.max_body = 256u << 10;
  limits.body_budget = 1u << 20;
  limits.body_budget_per_peer = 256u << 10;
  TestServer s(limits);
  const size_t bound = s.server.MemoryBound();
  EXPECT_EQ(bound, limits.body_budget + 64 * (limits.small_body + limits.max_header +
                                              limits.max_header_fields * platform::http::kHeaderFieldCost));
  std::string fields;
  for (size_t i = 0; i < limits.max_header_fields - 2; ++i) fields += "X-" + std::to_string(i) + ": v\r\n";
  std::vector<std::unique_ptr<HttpTestClient>> conns;
  auto open = [&](int addr, const std::string& bytes) {
    conns.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(addr)));
    ASSERT_TRUE(conns.back()->Send(bytes));
  };
  for (int i = 0; i < 20; ++i) open(2 + i % 4, "POST /x HTTP/1.1\r\nX-Long: " + std::string(limits.max_header - 100, 'l'));
  for (int i = 0; i < 20; ++i) open(10 + i % 4, Header(limits.small_body) + std::string(limits.small_body / 2, 's'));
  for (int i = 0; i < 4; ++i) open(20 + i, Header(limits.max_body) + std::string(limits.max_body / 2, 'b'));
  for (int i = 0; i < 4; ++i) open(30 + i, Header(limits.max_body, fields) + std::string(4096, 'w'));
  for (int i = 0; i < 16; ++i) open(40 + i % 4, Header(limits.small_body, fields) + std::string(100, 'f'));
  ASSERT_TRUE(s.WaitActive(64));
  const size_t least = limits.body_budget + 20 * (limits.max_header - 100) + 36 * limits.small_body;
  EXPECT_TRUE(WaitFor([&] { return s.server.HeldBytes() >= least; })) << s.server.HeldBytes();
  const size_t held = s.server.HeldBytes();
  EXPECT_LE(held, bound);
  std::printf("held %zu KiB of a bound of %zu KiB\n", held >> 10, bound >> 10);
  conns.clear();
  EXPECT_TRUE(s.WaitActive(0));
  EXPECT_TRUE(WaitFor([&] { return s.server.HeldBytes() == 0; })) << s.server.HeldBytes();
}

}  // namespace
