#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/PeerOwner.h"
#include "platform/thrift/TServer.h"
#include "support/LogCapture.h"
#include "support/RawRpcClient.h"
#include "support/RpcFakeHandler.h"
#include "support/TestUtil.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/thriftservice.h"

using namespace platform::thrift;
using testutil::RawRpcClient;
using testutil::WireBytes;

namespace {

// The framed server with the test double on an ephemeral loopback port, set
// up by `prepare` (when given) before it serves.
class RunningServer {
 public:
  explicit RunningServer(const std::function<void(TFramedServer&)>& prepare = nullptr)
      : processor_(RPCService::NewThriftServiceProcessor(handler_)), server_(processor_.get()) {
    Error err = server_.Listen("127.0.0.1", 0);
    EXPECT_FALSE(err) << err.message();
    if (prepare) prepare(server_);
    thread_ = std::thread([this] { served_ = server_.Serve(); });
  }
  ~RunningServer() {
    server_.Stop();
    thread_.join();
  }
  uint16_t port() const { return server_.Port(); }
  // Waits until `n` connections are idle between calls.
  bool WaitIdle(int n) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
      if (server_.IdleConnections() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server_.IdleConnections() == n;
  }

 private:
  testutil::RpcFakeHandler handler_;
  std::unique_ptr<RPCService::ThriftServiceProcessor> processor_;
  TFramedServer server_;
  std::thread thread_;
  Error served_;
};

std::string VersionCall(int32_t seqid) { return WireBytes().Call("GetServiceVersion", seqid).Stop().Framed(); }
std::string VersionReply(int32_t seqid) {
  return WireBytes().Msg("GetServiceVersion", T_REPLY, seqid).Field(T_STRING, 0).Str("1.0.3.20180404").Stop().Framed();
}

// A GetServiceVersion call padded with a skipped string field to exactly `size` bytes.
std::string PaddedCall(size_t size) {
  WireBytes head = WireBytes().Call("GetServiceVersion", 1).Field(T_STRING, 9);
  size_t pad = size - head.size() - 4 - 1;
  return head.Str(std::string(pad, 'p')).Stop().Framed();
}

}  // namespace

TEST(RpcServerTest, FrameLimitIsSixteenMillionBytes) {
  RunningServer server;
  RawRpcClient ok;
  ASSERT_TRUE(ok.Connect(server.port()));
  std::string call = PaddedCall(16384000);
  ASSERT_EQ(call.size(), 16384004u);
  ASSERT_TRUE(ok.Send(call));
  std::string reply;
  ASSERT_TRUE(ok.ReadFrame(&reply));
  EXPECT_EQ(reply.substr(4, 4), std::string("\x80\x01\x00\x02", 4));

  RawRpcClient big;
  ASSERT_TRUE(big.Connect(server.port()));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(big.Send(WireBytes().I32(16384001).Raw("x").str()));
  EXPECT_TRUE(big.SeesClose());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Incorrect frame size (16384001)"), std::string::npos) << err;

  // The other connection is untouched.
  ASSERT_TRUE(ok.Send(VersionCall(2)));
  ASSERT_TRUE(ok.ReadFrame(&reply));
  EXPECT_EQ(reply, VersionReply(2));
}

TEST(RpcServerTest, ConnectionsRunSideBySideAndAFaultClosesOnlyItsOwn) {
  RunningServer server;
  RawRpcClient faulty;
  ASSERT_TRUE(faulty.Connect(server.port()));

  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      RawRpcClient client;
      if (!client.Connect(server.port())) return;
      for (int i = 0; i < 50; ++i) {
        int32_t seq = c * 1000 + i;
        std::string reply;
        if (!client.Send(VersionCall(seq)) || !client.ReadFrame(&reply) || reply != VersionReply(seq)) return;
      }
      ++good;
    });
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(faulty.Send(WireBytes().Call("DeleteFileLabel", 1).Field(T_I32, 1).I32(-2).Stop().Framed()));
  EXPECT_TRUE(faulty.SeesClose());
  for (auto& t : clients) t.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("panic in processor: handler fault: "), std::string::npos);
  EXPECT_EQ(good.load(), 8);
}

TEST(RpcServerTest, AddressesThatCannotBeSetUpAreErrors) {
  testutil::RpcFakeHandler handler;
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  TFramedServer a(processor.get());
  ASSERT_FALSE(a.Listen("127.0.0.1", 0));
  TFramedServer b(processor.get());
  Error err = b.Listen("127.0.0.1", a.Port());
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("127.0.0.1:" + std::to_string(a.Port())), std::string::npos) << err.message();
  EXPECT_TRUE(ServeFramed("not-an-address", 0, processor.get()));

  // SetAddress checks the address only; a port in use fails when listening.
  TFramedServer c(processor.get());
  for (const char* bad : {"127.0.0.1", "localhost:19090", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1",
                          "127.0.0.1:9x", ":19090"}) {
    EXPECT_TRUE(c.SetAddress(bad)) << bad;
  }
  ASSERT_FALSE(c.SetAddress("127.0.0.1:" + std::to_string(a.Port())));
  err = c.ListenAndServe();
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("Address already in use"), std::string::npos) << err.message();
}

TEST(RpcServerTest, StopEndsServeAndOpenConnections) {
  auto server = std::make_unique<RunningServer>();
  RawRpcClient idle;
  ASSERT_TRUE(idle.Connect(server->port()));
  std::string reply;
  ASSERT_TRUE(idle.Send(VersionCall(1)));
  ASSERT_TRUE(idle.ReadFrame(&reply));
  server.reset();  // must not hang on the idle connection
  EXPECT_TRUE(idle.SeesClose());
}

namespace {

// Asks for the version once; true when the right reply came.
bool VersionAnswered(uint16_t port) {
  RawRpcClient c;
  std::string reply;
  return c.Connect(port) && c.Send(VersionCall(7)) && c.ReadFrame(&reply) && reply == VersionReply(7);
}

}  // namespace

TEST(RpcServerTest, AcceptErrorsNeverEndServing) {
  // The errors that may repeat, twice or once; then those that do not,
  // kRun times each; then real accepting.
  constexpr int kRun = 20;
  std::vector<int> errors = {EINVAL, EINVAL, EMFILE, EMFILE, ENOBUFS};
  const size_t firstUnpaused = errors.size();
  for (int e : {ECONNABORTED, EINTR, EPERM}) errors.insert(errors.end(), kRun, e);
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> calls;
  testing::internal::CaptureStderr();
  {
    RunningServer server([&](TFramedServer& s) {
      s.SetAcceptForTest([&](int fd) {
        {
          std::lock_guard<std::mutex> lock(mu);
          calls.push_back(std::chrono::steady_clock::now());
          if (calls.size() <= errors.size()) {
            errno = errors[calls.size() - 1];
            return -1;
          }
        }
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      });
    });
    EXPECT_TRUE(VersionAnswered(server.port()));
  }
  std::string err = testing::internal::GetCapturedStderr();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_GT(calls.size(), errors.size());
  // A pause of 100 ms follows an error that may repeat; none follows an
  // interrupted, aborted or refused accept. The pause is the behaviour (a
  // pacing rule): each call is noted before its error returns and the pause
  // is measured from after that on the same steady clock, so no gap after
  // such an error is shorter than it. That none follows the others is
  // judged over their kRun calls each: a pause after any one kind would
  // make its run alone take kRun x 100 ms; without one the whole takes
  // well under a millisecond.
  using std::chrono::milliseconds;
  for (size_t i = 0; i < firstUnpaused; ++i) {
    EXPECT_GE(calls[i + 1] - calls[i], milliseconds(100)) << "after " << std::strerror(errors[i]);
  }
  EXPECT_LT(calls[errors.size()] - calls[firstUnpaused], kRun * milliseconds(100))
      << "a pause after an interrupted, aborted or refused accept";
  // Each error is written once, however often it came; an interrupted call not at all.
  for (int e : {EINVAL, EMFILE, ENOBUFS, ECONNABORTED, EPERM}) {
    std::string line = std::string("accept failed: ") + std::strerror(e) + " (the server goes on";
    size_t first = err.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\n" << err;
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << line << "\n" << err;
  }
  EXPECT_EQ(err.find(std::strerror(EINTR)), std::string::npos) << err;
}

TEST(RpcServerTest, StopEndsAnAcceptPause) {
  testing::internal::CaptureStderr();
  std::atomic<int> calls{0};
  std::chrono::steady_clock::time_point stopped;
  {
    RunningServer server([&](TFramedServer& s) {
      s.SetAcceptForTest([&](int) {
        ++calls;
        errno = ENFILE;
        return -1;
      });
    });
    // Pausing after an error (the second call comes after a pause).
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         calls.load() < 2 && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(calls.load(), 2);
    stopped = std::chrono::steady_clock::now();
  }
  std::string err = testing::internal::GetCapturedStderr();
  // Serve returned and the server is gone; the bound only does not hang.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20));
  EXPECT_NE(err.find("accept failed: "), std::string::npos) << err;
}

TEST(RpcServerTest, ConnectionsTheAdmissionRefusesGetNoAnswer) {
  std::atomic<int> asked{0};
  std::atomic<bool> refuse{true};
  std::atomic<bool> fault{false};
  RunningServer server([&](TFramedServer& s) {
    s.SetAdmission([&](int fd) {
      ++asked;
      EXPECT_GE(fd, 0);
      if (fault.load()) throw std::runtime_error("lookup fault");
      return !refuse.load();
    });
  });
  RawRpcClient refused;
  ASSERT_TRUE(refused.Connect(server.port()));
  ASSERT_TRUE(refused.Send(VersionCall(1)));
  EXPECT_TRUE(refused.SeesClose());
  EXPECT_EQ(asked.load(), 1);

  // A check that throws refuses too, and the server goes on.
  fault = true;
  testing::internal::CaptureStderr();
  RawRpcClient faulted;
  ASSERT_TRUE(faulted.Connect(server.port()));
  ASSERT_TRUE(faulted.Send(VersionCall(1)));
  EXPECT_TRUE(faulted.SeesClose());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("panic in admission check: lookup fault: "), std::string::npos) << err;
  fault = false;

  // Admitted once, a connection answers every call without asking again.
  refuse = false;
  RawRpcClient ok;
  ASSERT_TRUE(ok.Connect(server.port()));
  for (int32_t seq = 1; seq <= 20; ++seq) {
    std::string reply;
    ASSERT_TRUE(ok.Send(VersionCall(seq)));
    ASSERT_TRUE(ok.ReadFrame(&reply));
    EXPECT_EQ(reply, VersionReply(seq));
  }
  EXPECT_EQ(asked.load(), 3);
}

namespace {

using std::chrono::milliseconds;

// Clients that each sent one version call (seqid = their index) and the
// first bytes of a second one, so that once answered they stay in a call
// and never give their place up; and which of them the server has answered
// so far.
class Crowd {
 public:
  Crowd(uint16_t port, int n) {
    for (int i = 0; i < n; ++i) {
      clients_.push_back(std::make_unique<RawRpcClient>());
      EXPECT_TRUE(clients_.back()->Connect(port) &&
                  clients_.back()->Send(VersionCall(i) + VersionCall(n + i).substr(0, 6)))
          << i;
    }
    answered_.assign(n, false);
  }
  // Waits up to `wait` until `want` clients in all are answered, then `settle`
  // longer for any beyond; reads and checks the new replies. The number
  // answered.
  int Answered(int want, milliseconds wait, milliseconds settle = milliseconds(30)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (Sweep() < want && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    std::this_thread::sleep_for(settle);
    return Sweep();
  }
  // Closes one answered client that is still open; false when none is.
  bool CloseOneAnswered() {
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (answered_[i] && clients_[i]) {
        clients_[i].reset();
        return true;
      }
    }
    return false;
  }
  RawRpcClient& operator[](size_t i) { return *clients_[i]; }

 private:
  int Sweep() {
    int n = 0;
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (!answered_[i] && clients_[i]->Readable(milliseconds(0))) {
        std::string reply;
        EXPECT_TRUE(clients_[i]->ReadFrame(&reply)) << "client " << i << " closed without an answer";
        EXPECT_EQ(reply, VersionReply(static_cast<int32_t>(i)));
        answered_[i] = true;
      }
      n += answered_[i];
    }
    return n;
  }
  std::vector<std::unique_ptr<RawRpcClient>> clients_;
  std::vector<bool> answered_;
};

}  // namespace

TEST(RpcServerTest, ServesAtMostTheCapAtOnceAndTheNextWhenOneCloses) {
  constexpr int kCap = 3;
  constexpr int kWaiting = 12;
  RunningServer server([](TFramedServer& s) { s.SetMaxConnections(kCap); });
  const int before = testutil::ThreadCount();
  Crowd crowd(server.port(), kCap + kWaiting);
  EXPECT_EQ(crowd.Answered(kCap, milliseconds(5000), milliseconds(200)), kCap);
  EXPECT_LE(testutil::ThreadCount(), before + kCap);
  // Each connection that ends lets exactly one waiting connection in.
  for (int served = kCap + 1; served <= kCap + kWaiting; ++served) {
    ASSERT_TRUE(crowd.CloseOneAnswered());
    ASSERT_EQ(crowd.Answered(served, milliseconds(5000)), served);
    EXPECT_LE(testutil::ThreadCount(), before + kCap) << served;
  }
}

TEST(RpcServerTest, ARefusedConnectionFreesItsSlotAtOnce) {
  // Two slots: one held by a served client, the other shared by ten
  // connections the admission refuses; the client after them is served.
  constexpr int kRefused = 10;
  std::atomic<int> asked{0};
  RunningServer server([&](TFramedServer& s) {
    s.SetMaxConnections(2);
    s.SetAdmission([&](int) {
      const int n = ++asked;
      return n == 1 || n == kRefused + 2;
    });
  });
  const int before = testutil::ThreadCount();
  RawRpcClient holder;
  std::string reply;
  ASSERT_TRUE(holder.Connect(server.port()) && holder.Send(VersionCall(1)) && holder.ReadFrame(&reply));

  std::vector<std::unique_ptr<RawRpcClient>> refused;
  for (int i = 0; i < kRefused; ++i) {
    refused.push_back(std::make_unique<RawRpcClient>());
    ASSERT_TRUE(refused.back()->Connect(server.port()));
  }
  for (int i = 0; i < kRefused; ++i) {
    ASSERT_TRUE(refused[i]->Readable(milliseconds(5000))) << "refused connection " << i << " still open";
    EXPECT_FALSE(refused[i]->ReadFrame(&reply)) << i;
  }
  EXPECT_TRUE(VersionAnswered(server.port()));
  EXPECT_EQ(asked.load(), kRefused + 2);
  EXPECT_LE(testutil::ThreadCount(), before + 2);
}

TEST(RpcServerTest, StopAtTheCapEndsServedAndWaitingConnections) {
  auto server = std::make_unique<RunningServer>([](TFramedServer& s) { s.SetMaxConnections(1); });
  Crowd crowd(server->port(), 4);
  ASSERT_EQ(crowd.Answered(1, milliseconds(5000)), 1);
  // Stop returns, and every connection is closed; the bounds only do not
  // hang (the clients never end their calls themselves).
  const auto started = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(crowd[i].Readable(milliseconds(20000))) << i;
    EXPECT_TRUE(crowd[i].SeesClose()) << i;
  }
}

// A client that made one call and was answered: idle between calls.
std::unique_ptr<RawRpcClient> IdleClient(uint16_t port, int32_t seq) {
  auto c = std::make_unique<RawRpcClient>();
  std::string reply;
  if (!c->Connect(port) || !c->Send(VersionCall(seq)) || !c->ReadFrame(&reply) || reply != VersionReply(seq)) {
    ADD_FAILURE() << "client " << seq << " was not answered";
  }
  return c;
}

// 64 connections of a client that leaks them, each idle after one call: a
// new client's call is still answered, in the place of the one idle
// longest, and the threads stay within the cap.
TEST(RpcServerTest, SixtyFourIdleConnectionsDoNotLockOutANewCall) {
  RunningServer server;
  const int before = testutil::ThreadCount();
  std::vector<std::unique_ptr<RawRpcClient>> idle;
  for (int i = 0; i < kMaxConnections; ++i) {
    idle.push_back(IdleClient(server.port(), i));
    ASSERT_TRUE(server.WaitIdle(i + 1));  // idle in this order
  }
  const auto asked = std::chrono::steady_clock::now();
  auto late = IdleClient(server.port(), 1000);
  std::printf("the call at the cap waited %.1f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
  // The first of them, idle longest, gave its place up; the others are served.
  EXPECT_TRUE(idle[0]->Readable(milliseconds(5000)));
  EXPECT_TRUE(idle[0]->SeesClose());
  for (int i = 1; i < kMaxConnections; ++i) {
    std::string reply;
    ASSERT_TRUE(idle[i]->Send(VersionCall(2000 + i)) && idle[i]->ReadFrame(&reply)) << i;
    EXPECT_EQ(reply, VersionReply(2000 + i));
  }
  EXPECT_LE(testutil::ThreadCount(), before + kMaxConnections);
}

// At the cap of 3: a connection in a call (its message partly sent) is
// never closed, nor is one whose next call has arrived; of the idle ones,
// the one idle longest goes first, even when it connected last. While every
// connection is in a call, the new one waits and is served once one of them
// becomes idle.
TEST(RpcServerTest, AtTheCapTheConnectionIdleLongestMakesRoomAndACallInProgressNever) {
  RunningServer server([](TFramedServer& s) { s.SetMaxConnections(3); });
  RawRpcClient inCall;
  ASSERT_TRUE(inCall.Connect(server.port()));
  const std::string call = VersionCall(7);
  ASSERT_TRUE(server.WaitIdle(1));
  auto second = IdleClient(server.port(), 2);
  ASSERT_TRUE(server.WaitIdle(2));
  auto third = IdleClient(server.port(), 3);
  ASSERT_TRUE(server.WaitIdle(3));
  ASSERT_TRUE(inCall.Send(call.substr(0, 9)));  // a call has begun
  ASSERT_TRUE(server.WaitIdle(2));
  // `second` was idle the longest until it called again; now `third` is.
  std::string reply;
  ASSERT_TRUE(second->Send(VersionCall(22)) && second->ReadFrame(&reply));
  ASSERT_TRUE(server.WaitIdle(2));
  auto fourth = IdleClient(server.port(), 4);
  EXPECT_TRUE(third->Readable(milliseconds(5000)));
  EXPECT_TRUE(third->SeesClose()) << "the one idle longest";
  EXPECT_FALSE(second->Readable(milliseconds(0)));
  EXPECT_FALSE(inCall.Readable(milliseconds(0)));

  // All three in a call: the fifth waits.
  ASSERT_TRUE(second->Send(call.substr(0, 5)));
  ASSERT_TRUE(fourth->Send(call.substr(0, 5)));
  ASSERT_TRUE(server.WaitIdle(0));
  RawRpcClient fifth;
  ASSERT_TRUE(fifth.Connect(server.port()) && fifth.Send(VersionCall(5)));
  EXPECT_FALSE(fifth.Readable(milliseconds(300)));
  // The call in progress completes and is answered; its connection then
  // idles and makes room for the fifth.
  ASSERT_TRUE(inCall.Send(call.substr(9)));
  ASSERT_TRUE(inCall.ReadFrame(&reply));
  EXPECT_EQ(reply, VersionReply(7));
  ASSERT_TRUE(fifth.ReadFrame(&reply));
  EXPECT_EQ(reply, VersionReply(5));
  EXPECT_TRUE(inCall.Readable(milliseconds(5000)));
  EXPECT_TRUE(inCall.SeesClose());
  // The two calls in progress were never cut.
  for (RawRpcClient* c : {second.get(), fourth.get()}) {
    EXPECT_FALSE(c->Readable(milliseconds(0)));
    ASSERT_TRUE(c->Send(call.substr(5)));
    ASSERT_TRUE(c->ReadFrame(&reply));
    EXPECT_EQ(reply, VersionReply(7));
  }
}

// At the cap, a connection the admission check refuses takes nobody's
// place: the idle connections stay served.
TEST(RpcServerTest, ARefusedConnectionTakesNoIdleOnesPlace) {
  std::atomic<int> asked{0};
  RunningServer server([&](TFramedServer& s) {
    s.SetMaxConnections(2);
    s.SetAdmission([&](int) { return ++asked <= 2; });
  });
  auto a = IdleClient(server.port(), 1);
  auto b = IdleClient(server.port(), 2);
  for (int i = 0; i < 5; ++i) {
    RawRpcClient refused;
    ASSERT_TRUE(refused.Connect(server.port()) && refused.Send(VersionCall(10 + i)));
    ASSERT_TRUE(refused.Readable(milliseconds(5000)));
    EXPECT_TRUE(refused.SeesClose()) << i;
  }
  std::string reply;
  for (RawRpcClient* c : {a.get(), b.get()}) {
    ASSERT_TRUE(c->Send(VersionCall(30)) && c->ReadFrame(&reply));
    EXPECT_EQ(reply, VersionReply(30));
  }
  EXPECT_EQ(asked.load(), 7);
}

namespace {

// In a child that runs as `uid`: connects to the port, sends a version call
// and reads. Exit status 0: closed without an answer; 1: answered; above: the
// child could not try.
int TryAs(uid_t uid, uint16_t port, const std::string& call) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(3);
    if (::write(fd, call.data(), call.size()) != static_cast<ssize_t>(call.size())) ::_exit(0);  // reset: refused
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::_exit(n > 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(RpcServerTest, ServesOnlyItsOwnUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testutil::LogCapture logs;
  // A service running as root: root, and the user given by name, are served.
  platform::net::PeerGate gate("rpc server", platform::net::MakePolicy(0, "", "", nullptr));
  RunningServer server([&](TFramedServer& s) { s.SetAdmission([&](int fd) { return gate.Admit(fd); }); });
  const std::string call = VersionCall(7);
  EXPECT_EQ(TryAs(65534, server.port(), call), 0);
  EXPECT_EQ(TryAs(65534, server.port(), call), 0);
  EXPECT_TRUE(VersionAnswered(server.port()));
  std::vector<std::string> lines = logs.Messages(vlog::Level::WARNING);
  ASSERT_EQ(lines.size(), 1u);  // the same uid once a minute
  EXPECT_NE(lines[0].find("refused a connection from uid 65534 (nobody)"), std::string::npos) << lines[0];

  // The same user, listed in the settings, is served.
  platform::net::PeerGate wider("rpc server", platform::net::MakePolicy(0, "", "nobody", nullptr));
  RunningServer listed([&](TFramedServer& s) { s.SetAdmission([&](int fd) { return wider.Admit(fd); }); });
  EXPECT_EQ(TryAs(65534, listed.port(), call), 1);
  // And so is the user who ran a root console through sudo.
  platform::net::PeerGate sudo("rpc server", platform::net::MakePolicy(0, "nobody", "", nullptr));
  RunningServer sudoed([&](TFramedServer& s) { s.SetAdmission([&](int fd) { return sudo.Admit(fd); }); });
  EXPECT_EQ(TryAs(65534, sudoed.port(), call), 1);
}
