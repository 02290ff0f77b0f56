// The HTTP server layer: keep-alive and pipelined requests, bodies for every
// method, the body limit (refused as soon as the header or the read passes
// it), malformed requests, the connection caps (global, from the open-file
// limit, per peer address), the header deadline from the accept, the idle
// limit between requests, the body deadlines, a new client answered while
// slow senders press on the slots, accept errors, Stop, and the socket-free
// parser.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/http/AcceptPolicy.h"
#include "platform/http/HttpServer.h"
#include "platform/http/RequestParser.h"
#include "platform/http/ServerFixture.h"
#include "platform/log/Log.h"
#include "support/HttpTestClient.h"
#include "support/LogCapture.h"

namespace {

using httptest::Clock;
using httptest::EchoHandler;
using httptest::MsSince;
using httptest::TestServer;
using platform::http::HttpServer;
using platform::http::ServerLimits;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::LoopbackSource;
using testutil::RequestText;

// Does not hang: the wait for a close or an answer that comes within a
// deadline of well under a second, far above it and far below the deadline
// (60 s and more) the connection would meet otherwise.
constexpr int kDoesNotHangMs = 20000;

TEST(HttpServerTest, KeepAliveAnswersPipelinedRequestsInOrderWithEveryBody) {
  TestServer s;
  HttpTestClient c(s.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.Send(RequestText("post", "/a", "x") + RequestText("GET", "/check", "{}") +
                     RequestText("DELETE", "/c?d=1", "", false)));
  for (const char* want : {"post /a x", "GET /check {}", "DELETE /c?d=1 "}) {
    HttpAnswer a;
    ASSERT_TRUE(c.Read(&a)) << want;
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, want);
    EXPECT_EQ(a.headers["x-test"], "echo");
  }
  // The connection stays open for the next request; an answer to HEAD has
  // no body but says how long it would be.
  HttpAnswer a;
  ASSERT_TRUE(c.Send(RequestText("HEAD", "/h", "")));
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    char b[512];
    ssize_t n = ::recv(c.fd(), b, sizeof b, 0);
    ASSERT_GT(n, 0);
    head.append(b, static_cast<size_t>(n));
  }
  EXPECT_NE(head.find("Content-Length: 8\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.find("\r\n\r\n")), "\r\n\r\n") << "a body followed";
  ASSERT_TRUE(c.Call("PUT", "/e", "yz", &a));
  EXPECT_EQ(a.body, "PUT /e yz");

  // "Connection: close" and HTTP/1.0 end the connection after the answer.
  for (const std::string& req : {RequestText("GET", "/f", "", true, "Connection: close\r\n"),
                                 std::string("GET /g HTTP/1.0\r\n\r\n")}) {
    HttpTestClient once(s.port());
    ASSERT_TRUE(once.Send(req));
    ASSERT_TRUE(once.Read(&a));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(once.WaitClosed(kDoesNotHangMs));
  }
}

TEST(HttpServerTest, BodyOverTheLimitIsRefusedBeforeItIsSentThenClosed) {
  ServerLimits limits;
  limits.max_body = 1024;
  limits.refusal_linger = std::chrono::milliseconds(200);
  TestServer s(limits);
  HttpAnswer a;

  // Exactly at the limit: served.
  HttpTestClient at(s.port());
  ASSERT_TRUE(at.Call("POST", "/x", std::string(1024, 'b'), &a));
  EXPECT_EQ(a.status, 200);

  // Declared one byte over: refused on the header alone, also when the
  // client waits for "100 Continue".
  for (const char* extra : {"", "Expect: 100-continue\r\n"}) {
    HttpTestClient over(s.port());
    ASSERT_TRUE(over.Send(std::string("POST /x HTTP/1.1\r\nHost: t\r\n") + extra + "Content-Length: 1025\r\n\r\n"));
    ASSERT_TRUE(over.Read(&a, kDoesNotHangMs)) << extra;
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(a.body, "refused");
    EXPECT_EQ(a.headers["connection"], "close");
    EXPECT_TRUE(over.WaitClosed(kDoesNotHangMs));
  }

  // A chunked body is refused as soon as it passes the limit; the final
  // chunk is never sent.
  HttpTestClient chunked(s.port());
  ASSERT_TRUE(chunked.Send("POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
  std::string chunk = "200\r\n" + std::string(512, 'c') + "\r\n";
  ASSERT_TRUE(chunked.Send(chunk + chunk));
  ASSERT_TRUE(chunked.Send(chunk));
  ASSERT_TRUE(chunked.Read(&a, kDoesNotHangMs));
  EXPECT_EQ(a.status, 413);
  EXPECT_TRUE(chunked.WaitClosed(kDoesNotHangMs));
}

TEST(HttpServerTest, MalformedRequestIsAnswered400AndClosed) {
  ServerLimits limits;
  limits.max_header = 1024;
  TestServer s(limits);
  for (const std::string& req : {std::string("\x01\x02 garbage\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
                                 RequestText("GET", "/", "", false, "X-Big: " + std::string(2000, 'h') + "\r\n")}) {
    HttpTestClient c(s.port());
    ASSERT_TRUE(c.Send(req));
    HttpAnswer a;
    ASSERT_TRUE(c.Read(&a, kDoesNotHangMs)) << req.substr(0, 20);
    EXPECT_EQ(a.status, 400);
    EXPECT_TRUE(c.WaitClosed(kDoesNotHangMs));
  }
}

// At the cap, a connection that is being served never makes room: one more
// waits unaccepted. One idle between requests does, the idle longest first.
TEST(HttpServerLimitsTest, AtTheCapAnIdleConnectionMakesRoomAndOneBeingServedNever) {
  ServerLimits limits;
  limits.max_connections = 2;
  TestServer s(limits);
  EXPECT_EQ(s.server.MaxConnections(), 2);
  HttpTestClient first(s.port()), second(s.port());
  HttpAnswer a;
  ASSERT_TRUE(first.Send(RequestText("POST", "/block", "1")));
  ASSERT_TRUE(second.Send(RequestText("POST", "/block", "2")));
  ASSERT_TRUE(s.handler.gate.WaitForWaiters(2));
  HttpTestClient third(s.port());  // the kernel completes the handshake; the server does not accept
  ASSERT_TRUE(third.connected());
  ASSERT_TRUE(third.Send(RequestText("GET", "/3", "")));
  EXPECT_FALSE(third.Read(&a, 500));
  EXPECT_EQ(s.server.ActiveConnections(), 2);
  // Answered, the first two are idle: one of them makes room, and the
  // other for the next.
  s.handler.gate.Open();
  ASSERT_TRUE(first.Read(&a));
  ASSERT_TRUE(second.Read(&a));
  ASSERT_TRUE(third.Read(&a, kDoesNotHangMs));
  EXPECT_EQ(a.body, "GET /3 ");
  EXPECT_LE(s.server.ActiveConnections(), 2);
  HttpTestClient fourth(s.port());
  ASSERT_TRUE(fourth.Call("GET", "/4", "", &a));
  // Two of the three idle ones made room, the third and the fourth's, and
  // the one answered last stays: which one that is depends on the order the
  // workers answered in (on a loaded machine the second's answer may come
  // after the third's). The bound only ends a failing run.
  std::vector<HttpTestClient*> idle = {&first, &second, &third};
  int closed = 0;
  for (Clock::time_point t0 = Clock::now(); closed < 2 && MsSince(t0) < kDoesNotHangMs;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    closed = 0;
    for (HttpTestClient* c : idle) closed += c->WaitClosed(0);
  }
  EXPECT_EQ(closed, 2);
  EXPECT_LE(s.server.ActiveConnections(), 2);
}

TEST(HttpServerLimitsTest, FirstHeaderMustBeCompleteWithinItsTimeFromTheAccept) {
  ServerLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(60000);
  limits.header_timeout = std::chrono::milliseconds(300);
  TestServer s(limits);
  // The deadline is the behaviour: never closed before the header time. The
  // test's clock starts before the connect, so before the server's (the
  // accept), and both are the steady clock: no close can come sooner after
  // it, however loaded the machine.
  // Silence counts: a connection that never sends a byte is closed when the
  // header time has passed, not after the idle time.
  Clock::time_point t0 = Clock::now();
  HttpTestClient silent(s.port());
  EXPECT_TRUE(silent.WaitClosed(kDoesNotHangMs));
  EXPECT_GE(MsSince(t0), 300);
  // So is one that starts a header late and never ends it.
  t0 = Clock::now();
  HttpTestClient late(s.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(late.Send("GET / HTTP/1.1\r\nX-A: "));
  EXPECT_TRUE(late.WaitClosed(kDoesNotHangMs));
  EXPECT_GE(MsSince(t0), 300);
}

TEST(HttpServerLimitsTest, IdleLimitAppliesBetweenRequests) {
  ServerLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(3000);
  limits.header_timeout = std::chrono::milliseconds(300);
  TestServer s(limits);
  HttpTestClient used(s.port());
  HttpAnswer a;
  ASSERT_TRUE(used.Call("GET", "/1", "", &a));
  // Past the header time but within the idle time (with seconds to spare on
  // a loaded machine): the next request's header time counts from its first
  // byte.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The idle time runs from the answer, after this clock starts: the close
  // can come no sooner than the idle time after it (not the header time).
  const Clock::time_point t0 = Clock::now();
  ASSERT_TRUE(used.Call("GET", "/2", "", &a));
  EXPECT_EQ(a.body, "GET /2 ");
  EXPECT_TRUE(used.WaitClosed(kDoesNotHangMs));
  EXPECT_GE(MsSince(t0), 3000);
}

TEST(HttpServerLimitsTest, HeaderAndBodyMustArriveWithinTheirDeadlines) {
  ServerLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(60000);
  limits.header_timeout = std::chrono::milliseconds(400);
  limits.body_timeout = std::chrono::milliseconds(300);
  // A unit earns a minute: a body that earned time by the length it declares
  // would still be open when the trickle gives up.
  limits.body_time_per_unit = std::chrono::milliseconds(60000);
  limits.body_time_unit = 1024;
  TestServer s(limits);

  // Sends one byte every 50 ms until closed; the time from `t0`, or -1 when
  // still open once it does not hang. Nothing must come back but the close.
  // The deadlines are the behaviour: `t0` is taken before the server's
  // clock starts (the accept, the end of the header), so no close comes
  // sooner after it than the deadline.
  auto trickle = [](HttpTestClient& c, Clock::time_point t0) -> int64_t {
    while (MsSince(t0) < kDoesNotHangMs) {
      if (!c.Send("a")) return MsSince(t0);
      pollfd p{c.fd(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char b[64];
        ssize_t n = ::recv(c.fd(), b, sizeof b, 0);
        EXPECT_LE(n, 0) << "an answer arrived";
        return MsSince(t0);
      }
    }
    return -1;
  };

  // Header: open for 400 ms from the accept, however steadily it trickles.
  Clock::time_point t0 = Clock::now();
  HttpTestClient header(s.port());
  ASSERT_TRUE(header.Send("POST /x HTTP/1.1\r\nX-Slow: "));
  int64_t ms = trickle(header, t0);
  EXPECT_NE(ms, -1) << "a trickled header was never closed";
  EXPECT_GE(ms, 400);

  // Body of 2048 declared bytes, sent a byte at a time: 300 ms, and nothing
  // earned by the length it declares (it sends less than 1024 bytes).
  HttpTestClient body(s.port());
  t0 = Clock::now();
  ASSERT_TRUE(body.Send("POST /x HTTP/1.1\r\nContent-Length: 2048\r\n\r\n"));
  ms = trickle(body, t0);
  EXPECT_NE(ms, -1) << "the body earned time by the length it declares";
  EXPECT_GE(ms, 300);

  // The same body sent in two halves: the first earns its minute, so the
  // second is in time at 350 ms, past the 300 ms it had without it.
  HttpTestClient inTime(s.port());
  ASSERT_TRUE(inTime.Send("POST /x HTTP/1.1\r\nContent-Length: 2048\r\n\r\n" + std::string(1024, 'h')));
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  ASSERT_TRUE(inTime.Send(std::string(1024, 'h')));
  HttpAnswer a;
  ASSERT_TRUE(inTime.Read(&a));
  EXPECT_EQ(a.status, 200);
}

// 300 senders from ten addresses (30 each) that never finish a header, and
// reconnect whenever they are closed, keep every slot busy; a new client
// still gets its turn.
TEST(HttpServerLimitsTest, NewClientIsAnsweredWhileSlowSendersPressOnEverySlot) {
  ServerLimits limits;
  limits.max_connections = 128;
  limits.header_timeout = std::chrono::milliseconds(500);
  limits.idle_timeout = std::chrono::milliseconds(500);
  TestServer s(limits);
  const uint16_t port = s.port();

  std::atomic<bool> done{false};
  std::atomic<int> connects{0};
  std::thread senders([&] {  // a slot a closed sender leaves is taken again within 100 ms
    auto open = [&](size_t i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 10 + static_cast<uint32_t>(i % 10));
      (void)::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // completes in the background
      connects.fetch_add(1);
      return fd;
    };
    std::vector<int> fds;
    for (size_t i = 0; i < 300; ++i) fds.push_back(open(i));
    while (!done.load()) {
      for (size_t i = 0; i < fds.size(); ++i) {
        int& fd = fds[i];
        char b[256];
        ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        bool closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
        if (!closed) closed = ::send(fd, "P", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                              errno != EWOULDBLOCK && errno != ENOTCONN;
        if (closed) {
          ::close(fd);
          fd = open(i);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds) ::close(fd);
  });
  // Seen once: the header deadline closes senders all the time, so a second
  // look may find a slot between a close and the next accept.
  EXPECT_TRUE(s.WaitActive(128, 20000));

  Clock::time_point t0 = Clock::now();
  HttpTestClient client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send(RequestText("POST", "/check", "{}")));
  HttpAnswer a;
  bool answered = client.Read(&a, 20000);
  int64_t ms = MsSince(t0);
  // The client took the place of a sender, which comes back.
  for (Clock::time_point t = Clock::now(); connects.load() <= 300 && MsSince(t) < 10000;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done.store(true);
  senders.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(a.body, "POST /check {}");
  EXPECT_GT(connects.load(), 300);  // the slow senders were closed and came back
  std::printf("answered after %lld ms, %d slow connections made\n", static_cast<long long>(ms), connects.load());
}

// A 33rd connection from one address is closed at once; other addresses,
// and the same one once a slot is free, are served.
TEST(HttpServerLimitsTest, AtMost32ConnectionsFromOnePeerAddress) {
  // No deadline closes the 33rd before the wait for its close gives up.
  ServerLimits limits;
  limits.header_timeout = std::chrono::milliseconds(120000);
  TestServer s(limits);
  HttpAnswer a;
  std::vector<std::unique_ptr<HttpTestClient>> held;
  for (int i = 0; i < 32; ++i) {
    held.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2)));
    ASSERT_TRUE(held.back()->Call("GET", "/" + std::to_string(i), "", &a)) << i;
  }
  HttpTestClient extra(s.port(), LoopbackSource(2));
  ASSERT_TRUE(extra.connected());  // the kernel completes the handshake
  (void)extra.Send(RequestText("GET", "/33", ""));
  EXPECT_FALSE(extra.Read(&a, 2000));
  EXPECT_TRUE(extra.WaitClosed(kDoesNotHangMs));
  HttpTestClient other(s.port(), LoopbackSource(3));
  ASSERT_TRUE(other.Call("GET", "/other", "", &a));
  EXPECT_EQ(a.body, "GET /other ");

  held[0]->Close();
  ASSERT_TRUE(s.WaitActive(32));  // 31 from 127.0.0.2 and the other
  HttpTestClient again(s.port(), LoopbackSource(2));
  ASSERT_TRUE(again.Call("GET", "/again", "", &a));
  EXPECT_EQ(a.body, "GET /again ");
}

// A peer whose connections the server has closed finds their slots free as
// soon as it sees the close, though the server may still be tidying up after
// them: at its cap, it comes back at once, round after round, and is served.
TEST(HttpServerLimitsTest, APeerSeeingItsConnectionsCloseFindsTheirSlotsFree) {
  ServerLimits limits;
  limits.max_connections_per_peer = 4;
  limits.io_threads = 4;
  TestServer s(limits);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::unique_ptr<HttpTestClient>> peer;
    for (int i = 0; i < limits.max_connections_per_peer; ++i) {
      peer.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(4)));
      ASSERT_TRUE(peer.back()->Send(RequestText("GET", "/" + std::to_string(i), "", true, "Connection: close\r\n")));
    }
    for (size_t i = 0; i < peer.size(); ++i) {
      HttpAnswer a;
      ASSERT_TRUE(peer[i]->Read(&a)) << "round " << round << ", connection " << i << " was refused";
      EXPECT_EQ(a.status, 200);
      ASSERT_TRUE(peer[i]->WaitClosed(kDoesNotHangMs));
    }
  }
}

// With a soft open-file limit of the reserve plus 3, three connections are
// served; a fourth gets the place of the one idle longest, never a
// descriptor of the reserve.
TEST(HttpServerLimitsTest, ConnectionCapKeepsTheDescriptorReserveFree) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = platform::http::kFdReserve + 3;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  {
    TestServer s;
    EXPECT_EQ(s.server.MaxConnections(), 3);
    HttpAnswer a;
    std::vector<std::unique_ptr<HttpTestClient>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(std::make_unique<HttpTestClient>(s.port(), LoopbackSource(2 + i)));
      ASSERT_TRUE(held.back()->Call("GET", "/" + std::to_string(i), "", &a)) << i;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // idle in turn
    }
    HttpTestClient fourth(s.port(), LoopbackSource(9));
    ASSERT_TRUE(fourth.Send(RequestText("GET", "/4", "")));
    ASSERT_TRUE(fourth.Read(&a, kDoesNotHangMs));
    EXPECT_EQ(a.body, "GET /4 ");
    EXPECT_TRUE(held[0]->WaitClosed(kDoesNotHangMs));
    EXPECT_LE(s.server.ActiveConnections(), 3);
    HttpTestClient again(s.port(), LoopbackSource(2));
    ASSERT_TRUE(again.Call("GET", "/5", "", &a));
    EXPECT_TRUE(held[1]->WaitClosed(kDoesNotHangMs));
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(AcceptPolicyTest, ConnectionCapFromTheOpenFileLimit) {
  using platform::http::ConnectionCap;
  struct Case {
    int wanted;
    uint64_t fileLimit;
    int reserve;
    int cap;
  };
  const Case cases[] = {
      {4096, UINT64_MAX, 256, 4096}, {4096, 1048576, 256, 4096}, {4096, 4352, 256, 4096},
      {4096, 4351, 256, 4095},       {4096, 1024, 256, 768},     {4096, 259, 256, 3},
      {4096, 256, 256, 1},           {4096, 10, 256, 1},         {2, 1024, 256, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionCap(c.wanted, c.fileLimit, c.reserve), c.cap) << c.wanted << " " << c.fileLimit;
  }
}

TEST(AcceptPolicyTest, EveryAcceptErrorHasAStepThatGoesOn) {
  using platform::http::AcceptAction;
  struct Case {
    int err;
    AcceptAction action;
  };
  const Case cases[] = {
      {EAGAIN, AcceptAction::kWait},           {EINTR, AcceptAction::kRetry},
      {ECONNABORTED, AcceptAction::kLogAndGoOn}, {EPROTO, AcceptAction::kLogAndGoOn},
      {EPERM, AcceptAction::kLogAndGoOn},      {ENETDOWN, AcceptAction::kLogAndGoOn},
      {EHOSTUNREACH, AcceptAction::kLogAndGoOn}, {EMFILE, AcceptAction::kLogAndPause},
      {ENFILE, AcceptAction::kLogAndPause},    {ENOBUFS, AcceptAction::kLogAndPause},
      {ENOMEM, AcceptAction::kLogAndPause},    {EINVAL, AcceptAction::kLogAndPause},
      {EBADF, AcceptAction::kLogAndPause},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(platform::http::DecideAcceptError(c.err)), static_cast<int>(c.action)) << c.err;
  }

  // Each error number is logged at most once per interval.
  platform::http::ErrorThrottle throttle(std::chrono::milliseconds(60000));
  const Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(throttle.ShouldLog(EMFILE, t0));
  EXPECT_FALSE(throttle.ShouldLog(EMFILE, t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(throttle.ShouldLog(ENFILE, t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(throttle.ShouldLog(EMFILE, t0 + std::chrono::seconds(60)));
  EXPECT_FALSE(throttle.ShouldLog(EMFILE, t0 + std::chrono::seconds(61)));
}

// Failed accepts, injected before the real one: each is logged once, the
// resource errors pause accepting, and the server goes on serving.
TEST(HttpServerLimitsTest, AcceptErrorsAreLoggedAndTheServerGoesOn) {
  testutil::LogCapture log;
  struct Script {
    std::mutex mu;
    std::vector<int> errors{EMFILE, EMFILE, ENFILE, ECONNABORTED, EINVAL, ENOMEM, ENOBUFS, EMFILE};
    size_t next = 0;
    std::vector<Clock::time_point> calls;
  };
  auto script = std::make_shared<Script>();
  ServerLimits limits;
  limits.accept_pause = std::chrono::milliseconds(100);
  TestServer s(limits, [script](int fd, sockaddr_in* peer) {
    std::lock_guard<std::mutex> lock(script->mu);
    script->calls.push_back(Clock::now());
    if (script->next < script->errors.size()) {
      errno = script->errors[script->next++];
      return -1;
    }
    return platform::http::SystemAccept(fd, peer);
  });
  HttpTestClient c(s.port());
  HttpAnswer a;
  ASSERT_TRUE(c.Call("GET", "/after-errors", "", &a));
  EXPECT_EQ(a.body, "GET /after-errors ");
  HttpTestClient d(s.port());
  ASSERT_TRUE(d.Call("GET", "/next", "", &a));

  std::vector<std::string> errors = log.Messages(vlog::Level::ERROR);
  auto count = [&](const std::string& text) {
    int n = 0;
    for (const std::string& m : errors) n += m.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("http server: accept failed: Too many open files (the server goes on"), 1) << errors.size();
  for (const char* text : {"Too many open files in system", "Software caused connection abort", "Invalid argument",
                           "Cannot allocate memory", "No buffer space available"}) {
    EXPECT_EQ(count(std::string("accept failed: ") + text + " "), 1) << text;
  }
  // A pause of at least 100 ms follows each resource error (EMFILE twice,
  // ENFILE, EINVAL, ENOMEM, ENOBUFS, EMFILE); ECONNABORTED is followed at once.
  // The pause is the behaviour (a pacing rule), so its lower bound stays:
  // each call is noted before its error returns and the pause starts after
  // that, on the same steady clock, so no gap is shorter than the pause. The
  // bound allows the timer 1 ms of granularity.
  std::lock_guard<std::mutex> lock(script->mu);
  ASSERT_GE(script->calls.size(), 9u);
  for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 7u}) {
    EXPECT_GE(script->calls[i + 1] - script->calls[i], limits.accept_pause - std::chrono::milliseconds(1)) << i;
  }
}

// Every descriptor the server opens (listening socket, accepted sockets and
// Asio's own) is close-on-exec, so no program the process starts holds one.
TEST(HttpServerTest, EveryDescriptorItOpensIsCloseOnExec) {
  auto open = [] {
    std::set<int> fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
      }
      ::closedir(d);
    }
    return fds;
  };
  const std::set<int> before = open();
  TestServer s;
  HttpTestClient c(s.port());
  HttpAnswer a;
  ASSERT_TRUE(c.Call("GET", "/", "", &a));
  int checked = 0;
  for (int fd : open()) {
    if (before.count(fd) != 0) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the listing's own descriptor, closed since
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "descriptor " << fd;
    ++checked;
  }
  EXPECT_GE(checked, 3);  // at least the listening socket, the accepted one and the client
}

TEST(HttpServerTest, StopEndsServeAndClosesEveryConnection) {
  EchoHandler handler;
  HttpServer server(&handler);
  ASSERT_FALSE(server.Listen("127.0.0.1", "0"));
  Error served = Error("not returned");
  std::thread t([&] { served = server.Serve(); });
  HttpTestClient idle(server.Port());
  HttpAnswer a;
  ASSERT_TRUE(idle.Call("GET", "/", "", &a));
  server.Stop();
  t.join();
  EXPECT_FALSE(served) << served.message();
  EXPECT_TRUE(idle.WaitClosed(kDoesNotHangMs));
  EXPECT_EQ(server.ActiveConnections(), 0);
}

// Connections keep arriving while Stop runs: every one accepted is closed,
// and Serve returns at once, not when the last one's header time ends.
TEST(HttpServerTest, StopWhileConnectionsKeepArrivingClosesEveryOneAndReturnsAtOnce) {
  ServerLimits limits;
  limits.header_timeout = std::chrono::milliseconds(120000);
  for (int round = 0; round < 10; ++round) {
    EchoHandler handler;
    HttpServer server(&handler, limits);
    ASSERT_FALSE(server.Listen("127.0.0.1", "0"));
    std::thread serving([&] { (void)server.Serve(); });
    std::atomic<bool> done{false};
    std::vector<std::thread> connectors;
    std::mutex fdsMu;
    std::vector<int> fds;
    for (int t = 0; t < 4; ++t) {
      connectors.emplace_back([&, t] {
        for (int i = 0; !done.load(); ++i) {
          HttpTestClient c(server.Port(), LoopbackSource(2 + t * 50 + i % 50));
          if (!c.connected()) continue;
          std::lock_guard<std::mutex> lock(fdsMu);
          fds.push_back(::dup(c.fd()));
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 7));
    const Clock::time_point t0 = Clock::now();
    server.Stop();
    serving.join();
    EXPECT_LT(MsSince(t0), kDoesNotHangMs) << round << ": Serve waited for a header time";
    done.store(true);
    for (std::thread& t : connectors) t.join();
    EXPECT_EQ(server.ActiveConnections(), 0) << round;
    for (int fd : fds) ::close(fd);
  }
}

TEST(HttpServerTest, ListenFailuresNameTheAddress) {
  EchoHandler handler;
  HttpServer first(&handler);
  ASSERT_FALSE(first.Listen("127.0.0.1", "0"));
  HttpServer second(&handler);
  Error err = second.Listen("127.0.0.1", std::to_string(first.Port()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "listen tcp 127.0.0.1:" + std::to_string(first.Port()) + ": bind: Address already in use");
  HttpServer third(&handler);
  EXPECT_EQ(third.Listen("", "70000").message(), "listen tcp 0.0.0.0:70000: invalid port");
}

TEST(RequestParserTest, ParsesLikeTheServer) {
  ServerLimits limits;
  limits.max_body = 8;
  limits.max_header = 256;
  struct Case {
    std::string bytes;
    platform::http::ParseEnd end;
    std::vector<std::string> seen;  // "<method> <target> <body>"
  };
  using platform::http::ParseEnd;
  const Case cases[] = {
      {RequestText("post", "/a", "12345678") + RequestText("GET", "/b", "{}"), ParseEnd::kConsumed,
       {"post /a 12345678", "GET /b {}"}},
      {RequestText("GET", "/a", "") + "POST /b HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", ParseEnd::kIncomplete,
       {"GET /a "}},
      {"POST /b HTTP/1.1\r\nContent-Length: 9\r\n\r\n", ParseEnd::kBodyTooLarge, {}},
      {"POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n5\r\n12345\r\n0\r\n\r\n",
       ParseEnd::kBodyTooLarge, {}},
      {"POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", ParseEnd::kConsumed,
       {"POST /b abc"}},
      {"\x01 / HTTP/1.1\r\n\r\n", ParseEnd::kMalformed, {}},
      {"GET / HTTP/1.1\r\nX: " + std::string(300, 'x') + "\r\n\r\n", ParseEnd::kMalformed, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    ParseEnd end = platform::http::ParseRequests(c.bytes, limits, [&](platform::http::Request&& r) {
      seen.push_back(r.method + " " + r.target + " " + r.body);
    });
    EXPECT_EQ(static_cast<int>(end), static_cast<int>(c.end)) << c.bytes.substr(0, 40);
    EXPECT_EQ(seen, c.seen) << c.bytes.substr(0, 40);
  }
}

}  // namespace
