// The HTTP server's message extensions and its use by more than one
// listener: request header fields reach the handler as sent, a file answer
// is sent from the open file in pieces with its length (whole, a stretch, or
// only its header for HEAD) and a file cut while it is sent closes the
// connection short of that length; two servers in one process each keep
// their handler and admission rule.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/http/HttpServer.h"
#include "support/HttpTestClient.h"
#include "support/TestUtil.h"

namespace {

using platform::http::HttpServer;
using platform::http::Request;
using platform::http::Response;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::RequestText;

// "/headers" answers the header fields one a line; "/file?OFF,LEN" the
// stretch of `path`; "/cut" the whole of `path` after cutting the file to
// half its length.
struct FileHandler : platform::http::Handler {
  std::string path;
  std::string name;

  bool ServesOnIoThread(const Request&) override { return false; }
  void Serve(const Request& r, Response* res) override {
    res->headers = {{"X-Server", name}};
    if (r.target == "/headers") {
      for (const auto& [n, v] : r.headers) res->body += n + "=" + v + "\n";
      const std::string* ua = r.Header("x-client");
      res->body += "lookup=" + (ua ? *ua : std::string("none")) + " count=" + std::to_string(r.HeaderCount("X-Twice"));
      return;
    }
    auto body = std::make_shared<platform::http::FileBody>();
    Error err = platform::fs::File::OpenForReading(path, &body->file);
    ASSERT_FALSE(err) << err.message();
    uint64_t size = 0;
    ASSERT_FALSE(body->file.Size(&size));
    body->length = size;
    if (r.target.rfind("/file?", 0) == 0) {
      const std::string stretch = r.target.substr(6);
      body->offset = std::stoull(stretch.substr(0, stretch.find(',')));
      body->length = std::stoull(stretch.substr(stretch.find(',') + 1));
    } else if (r.target == "/cut") {
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size / 2)), 0);
    }
    res->headers.emplace_back("Content-Type", "application/octet-stream");
    res->file = std::move(body);
    res->body = "ignored when a file is set";
  }
  void Refuse(platform::http::Refusal, Response* res) override { res->status = 400; }
};

struct Served {
  FileHandler handler;
  HttpServer server;
  std::thread thread;
  explicit Served(const std::string& name, platform::http::AdmitFn admit = nullptr) : server(&handler) {
    handler.name = name;
    EXPECT_FALSE(server.Listen("127.0.0.1", "0"));
    if (admit) server.SetAdmission(std::move(admit));
    thread = std::thread([this] { (void)server.Serve(); });
  }
  ~Served() {
    server.Stop();
    thread.join();
  }
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(HttpFileAnswerTest, RequestHeaderFieldsReachTheHandlerAsSent) {
  Served s("one");
  HttpTestClient c(s.server.Port());
  ASSERT_TRUE(c.Send("GET /headers HTTP/1.1\r\nHost: here:1\r\nX-Client: Probe 1\r\nX-Twice: a\r\nx-twice: b\r\n\r\n"));
  HttpAnswer a;
  ASSERT_TRUE(c.Read(&a));
  EXPECT_EQ(a.body, "Host=here:1\nX-Client=Probe 1\nX-Twice=a\nx-twice=b\nlookup=Probe 1 count=2");
}

TEST(HttpFileAnswerTest, FileAnswersAreSentFromTheFileWithTheirLength) {
  testutil::TempDir dir;
  Served s("one");
  s.handler.path = dir / "big.bin";
  const std::string content = Pattern((3u << 20) + 12345);  // many pieces, a short last one
  testutil::WriteFile(s.handler.path, content);

  struct Case {
    const char* method;
    std::string target;
    std::string want;
  };
  const Case cases[] = {
      {"GET", "/whole", content},
      {"GET", "/file?1000,700001", content.substr(1000, 700001)},
      {"GET", "/file?0,0", ""},
  };
  // One kept connection for all: each answer ends where its length says.
  HttpTestClient c(s.server.Port());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target);
    ASSERT_TRUE(c.Send(RequestText(k.method, k.target, "", false)));
    HttpAnswer a;
    ASSERT_TRUE(c.Read(&a, 10000));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-length"], std::to_string(k.want.size()));
    EXPECT_EQ(a.headers["x-server"], "one");
    EXPECT_TRUE(a.body == k.want) << "body of " << a.body.size() << " bytes";
  }
  // HEAD: the header with the stretch's length, and not one byte more.
  ASSERT_TRUE(c.Send(RequestText("HEAD", "/file?5,65536", "", false)));
  // Read until the header has come (the bound only does not hang), then a
  // while longer for any byte after it.
  std::string got;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    const ssize_t n = ::recv(c.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto more = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < more) {
    const ssize_t n = ::recv(c.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(got.find("Content-Length: 65536\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.size(), got.find("\r\n\r\n") + 4) << got;
}

TEST(HttpFileAnswerTest, FileCutWhileItIsSentEndsTheConnectionShortOfItsLength) {
  testutil::TempDir dir;
  Served s("one");
  s.handler.path = dir / "shrinks.bin";
  testutil::WriteFile(s.handler.path, Pattern(1u << 20));
  HttpTestClient c(s.server.Port());
  ASSERT_TRUE(c.Send(RequestText("GET", "/cut", "", false)));
  HttpAnswer a;
  EXPECT_FALSE(c.Read(&a, 5000));  // the length promised more than came
  EXPECT_TRUE(c.WaitClosed(5000));
}

TEST(HttpServerAdmissionTest, TwoServersInOneProcessKeepTheirHandlersAndAdmissionRules) {
  std::atomic<int> asked{0};
  Served open("open");
  Served closed("closed", [&asked](int fd, const sockaddr_in& peer) {
    ++asked;
    return fd >= 0 && peer.sin_family == AF_INET && false;
  });
  HttpTestClient a(open.server.Port());
  HttpAnswer answer;
  ASSERT_TRUE(a.Call("GET", "/headers", "", &answer, false));
  EXPECT_EQ(answer.headers["x-server"], "open");

  HttpTestClient b(closed.server.Port());
  ASSERT_TRUE(b.connected());
  (void)b.Send(RequestText("GET", "/headers", "", false));
  HttpAnswer none;
  EXPECT_FALSE(b.Read(&none, 3000));
  EXPECT_TRUE(b.WaitClosed(3000));
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(closed.server.ActiveConnections(), 0);
  // The open server goes on serving.
  ASSERT_TRUE(a.Call("GET", "/headers", "", &answer, false));
  EXPECT_EQ(answer.status, 200);
}

}  // namespace
