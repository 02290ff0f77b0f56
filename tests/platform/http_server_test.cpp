// The HTTP server layer: keep-alive and pipelined requests, bodies for every
// method, the body limit (refused as soon as the header or the read passes
// it), malformed requests, the connection cap, the idle close, the header and
// body deadlines, a new client answered while slow senders press on the
// slots, Stop, and the socket-free parser.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/http/HttpServer.h"
#include "platform/http/RequestParser.h"
#include "support/HttpTestClient.h"

namespace {

using platform::http::HttpServer;
using platform::http::Refusal;
using platform::http::ServerLimits;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::RequestText;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Answers "<method> <target> <body>"; refusals get 413 or 400 and "refused".
struct EchoHandler : platform::http::Handler {
  void Serve(const platform::http::Request& r, platform::http::Response* res) override {
    res->status = 200;
    res->headers = {{"X-Test", "echo"}};
    res->body = r.method + " " + r.target + " " + r.body;
  }
  void Refuse(Refusal why, platform::http::Response* res) override {
    res->status = why == Refusal::kBodyTooLarge ? 413 : 400;
    res->body = "refused";
  }
};

struct TestServer {
  EchoHandler handler;
  HttpServer server;
  std::thread thread;
  Error served;

  explicit TestServer(ServerLimits limits = ServerLimits()) : server(&handler, limits) {
    Error err = server.Listen("127.0.0.1", "0");
    EXPECT_FALSE(err) << err.message();
    thread = std::thread([this] { served = server.Serve(); });
  }
  ~TestServer() {
    server.Stop();
    thread.join();
  }
  uint16_t port() const { return server.Port(); }
};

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
    EXPECT_TRUE(once.WaitClosed(2000));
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
    ASSERT_TRUE(over.Read(&a, 2000)) << extra;
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(a.body, "refused");
    EXPECT_EQ(a.headers["connection"], "close");
    EXPECT_TRUE(over.WaitClosed(3000));
  }

  // A chunked body is refused as soon as it passes the limit; the final
  // chunk is never sent.
  HttpTestClient chunked(s.port());
  ASSERT_TRUE(chunked.Send("POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
  std::string chunk = "200\r\n" + std::string(512, 'c') + "\r\n";
  ASSERT_TRUE(chunked.Send(chunk + chunk));
  ASSERT_TRUE(chunked.Send(chunk));
  ASSERT_TRUE(chunked.Read(&a, 2000));
  EXPECT_EQ(a.status, 413);
  EXPECT_TRUE(chunked.WaitClosed(3000));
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
    ASSERT_TRUE(c.Read(&a, 2000)) << req.substr(0, 20);
    EXPECT_EQ(a.status, 400);
    EXPECT_TRUE(c.WaitClosed(3000));
  }
}

TEST(HttpServerLimitsTest, ConnectionsBeyondTheCapWaitUnaccepted) {
  ServerLimits limits;
  limits.max_connections = 2;
  TestServer s(limits);
  HttpTestClient first(s.port()), second(s.port());
  HttpAnswer a;
  ASSERT_TRUE(first.Call("GET", "/1", "", &a));
  ASSERT_TRUE(second.Call("GET", "/2", "", &a));
  HttpTestClient third(s.port());  // the kernel completes the handshake; the server does not accept
  ASSERT_TRUE(third.connected());
  ASSERT_TRUE(third.Send(RequestText("GET", "/3", "")));
  EXPECT_FALSE(third.Read(&a, 500));
  EXPECT_EQ(s.server.ActiveConnections(), 2);
  first.Close();
  ASSERT_TRUE(third.Read(&a, 3000));
  EXPECT_EQ(a.body, "GET /3 ");
}

TEST(HttpServerLimitsTest, IdleConnectionIsClosed) {
  ServerLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(300);
  TestServer s(limits);
  // Never sends a byte.
  HttpTestClient silent(s.port());
  Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(silent.WaitClosed(5000));
  EXPECT_GE(MsSince(t0), 250);
  // Idle again after an answer.
  HttpTestClient used(s.port());
  HttpAnswer a;
  ASSERT_TRUE(used.Call("GET", "/", "", &a));
  t0 = Clock::now();
  EXPECT_TRUE(used.WaitClosed(5000));
  EXPECT_GE(MsSince(t0), 250);
}

TEST(HttpServerLimitsTest, HeaderAndBodyMustArriveWithinTheirDeadlines) {
  ServerLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(60000);
  limits.header_timeout = std::chrono::milliseconds(400);
  limits.body_timeout = std::chrono::milliseconds(300);
  limits.body_time_per_unit = std::chrono::milliseconds(200);
  limits.body_time_unit = 1024;
  TestServer s(limits);

  // Sends one byte every 50 ms until closed; the elapsed time, or -1 when
  // still open after 5 s. Nothing must come back but the close.
  auto trickle = [](HttpTestClient& c) -> int64_t {
    Clock::time_point t0 = Clock::now();
    while (MsSince(t0) < 5000) {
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

  // Header: open for 400 ms from its first byte, however steadily it trickles.
  HttpTestClient header(s.port());
  ASSERT_TRUE(header.Send("POST /x HTTP/1.1\r\nX-Slow: "));
  int64_t ms = trickle(header);
  EXPECT_GE(ms, 250);
  EXPECT_LE(ms, 3000);

  // Body of 2048 declared bytes: 300 ms + 2 x 200 ms.
  HttpTestClient body(s.port());
  ASSERT_TRUE(body.Send("POST /x HTTP/1.1\r\nContent-Length: 2048\r\n\r\n"));
  ms = trickle(body);
  EXPECT_GE(ms, 550);
  EXPECT_LE(ms, 3500);

  // The same body sent in two halves within its time is answered.
  HttpTestClient inTime(s.port());
  ASSERT_TRUE(inTime.Send("POST /x HTTP/1.1\r\nContent-Length: 2048\r\n\r\n" + std::string(1024, 'h')));
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  ASSERT_TRUE(inTime.Send(std::string(1024, 'h')));
  HttpAnswer a;
  ASSERT_TRUE(inTime.Read(&a));
  EXPECT_EQ(a.status, 200);
}

// 300 senders that never finish a header, and reconnect whenever they are
// closed, keep every slot busy; a new client still gets its turn.
TEST(HttpServerLimitsTest, NewClientIsAnsweredWhileSlowSendersPressOnEverySlot) {
  ServerLimits limits;  // 128 connections
  limits.header_timeout = std::chrono::milliseconds(500);
  limits.idle_timeout = std::chrono::milliseconds(500);
  TestServer s(limits);
  const uint16_t port = s.port();

  std::atomic<bool> done{false};
  std::atomic<int> connects{0};
  std::thread senders([&] {
    auto open = [&]() {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // completes in the background
      connects.fetch_add(1);
      return fd;
    };
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) fds.push_back(open());
    while (!done.load()) {
      for (int& fd : fds) {
        char b[256];
        ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        bool closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
        if (!closed) closed = ::send(fd, "P", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                              errno != EWOULDBLOCK && errno != ENOTCONN;
        if (closed) {
          ::close(fd);
          fd = open();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds) ::close(fd);
  });
  for (Clock::time_point t = Clock::now(); s.server.ActiveConnections() < 128 && MsSince(t) < 10000;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(s.server.ActiveConnections(), 128);

  Clock::time_point t0 = Clock::now();
  HttpTestClient client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send(RequestText("POST", "/check", "{}")));
  HttpAnswer a;
  bool answered = client.Read(&a, 15000);
  int64_t ms = MsSince(t0);
  done.store(true);
  senders.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(a.body, "POST /check {}");
  EXPECT_LT(ms, 10000);
  EXPECT_GT(connects.load(), 300);  // the slow senders were closed and came back
  std::printf("answered after %lld ms, %d slow connections made\n", static_cast<long long>(ms), connects.load());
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
  EXPECT_TRUE(idle.WaitClosed(2000));
  EXPECT_EQ(server.ActiveConnections(), 0);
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
