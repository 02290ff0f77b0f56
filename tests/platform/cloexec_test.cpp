// Every descriptor the platform layer opens is close-on-exec, so a program
// the service starts never inherits a socket, a log or a catalogue file.
// Each case snapshots the process's descriptors, opens through one layer
// and checks the descriptors that appeared.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/FileLogWriter.h"
#include "platform/log/SocketLogWriter.h"
#include "platform/net/DatagramSocket.h"
#include "platform/net/TcpConnect.h"
#include "platform/sql/Conn.h"
#include "platform/thrift/TServer.h"
#include "support/TestUtil.h"

namespace {

// Lists the process's descriptors from /proc, leaving out the one opendir itself uses. That one is
// closed on return; if it were in a snapshot, a later descriptor given the same number would pass
// for an old one.
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return fds;
  while (dirent* e = readdir(d)) {
    // Skips "." and "..", which std::stoi could not convert.
    if (e->d_name[0] == '.') continue;
    int fd = std::stoi(e->d_name);
    if (fd != dirfd(d)) fds.insert(fd);
  }
  closedir(d);
  return fds;
}

std::string Describe(int fd) {
  char target[256] = {};
  // readlink adds no terminating zero, so the string is built from the returned length. A link
  // that cannot be read shows as "?".
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return std::to_string(fd) + " (" + (n > 0 ? std::string(target, n) : std::string("?")) + ")";
}

// The descriptors opened since `before`: how many, and those without FD_CLOEXEC.
struct NewDescriptors {
  size_t count = 0;
  std::vector<std::string> inherited;
};

// Compares by number only, so nothing from the earlier snapshot should be closed in between: its
// number could be reused and the new descriptor would be overlooked.
NewDescriptors Since(const std::set<int>& before) {
  NewDescriptors out;
  for (int fd : OpenDescriptors()) {
    if (before.count(fd) != 0) continue;
    // Counted whatever its flag, so that a caller can tell a clean result from a case that opened
    // nothing.
    ++out.count;
    int flags = fcntl(fd, F_GETFD);
    // A failed fcntl returns -1, which has every bit set and would look like FD_CLOEXEC, hence the
    // separate test for a negative value.
    if (flags < 0 || (flags & FD_CLOEXEC) == 0) out.inherited.push_back(Describe(fd));
  }
  return out;
}

// Holds every connection open until released.
class HoldingProcessor : public platform::thrift::TProcessor {
 public:
  // Blocks the calling thread until Release, then returns a default result.
  platform::thrift::ProcessResult Process(platform::thrift::TProtocol*, platform::thrift::TProtocol*) override {
    released_.wait();
    return {};
  }
  // May be called once only: a second set_value on the same promise throws.
  void Release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  // Must stay below the promise, because members are initialised in the order they are declared
  // and this one takes its future from it.
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST(CloseOnExecTest, EveryOpenerOfThePlatformLayer) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "plain", "content");
  // Peers the socket writers connect to, opened before any snapshot.
  int udp_peer = socket(AF_INET, SOCK_DGRAM, 0);
  int tcp_peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  // The port stays 0, so the system picks a free one at each bind and the same address can serve
  // both sockets.
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(udp_peer, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(bind(tcp_peer, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  // With a backlog, connections complete although the test never accepts them.
  ASSERT_EQ(listen(tcp_peer, 4), 0);
  // Asks the socket which port the system gave it.
  auto port_of = [](int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return std::to_string(ntohs(a.sin_port));
  };
  const std::string udp_endpoint = "127.0.0.1:" + port_of(udp_peer);
  const std::string tcp_endpoint = "127.0.0.1:" + port_of(tcp_peer);

  // Each case opens and keeps what it opened until the check (`held`); a
  // callback case checks from inside the call that holds the descriptor.
  struct Case {
    const char* name;
    // A shared_ptr<void> remembers how to delete the real type, so objects of different classes
    // can be kept in one list.
    std::function<void(std::vector<std::shared_ptr<void>>* held)> open;
  };
  const std::vector<Case> cases = {
      {"File::OpenForUpdate",
       [&](auto* held) {
         auto f = std::make_shared<platform::fs::File>();
         // The openers return an error that is false on success. A failed assertion leaves only
         // this lambda; the failure is recorded and the loop goes on to the next case.
         ASSERT_FALSE(platform::fs::File::OpenForUpdate(dir / "partial", f.get()));
         held->push_back(f);
       }},
      {"File::OpenForReading",
       [&](auto* held) {
         auto f = std::make_shared<platform::fs::File>();
         ASSERT_FALSE(platform::fs::File::OpenForReading(dir / "plain", f.get()));
         held->push_back(f);
       }},
      {"OpenBroadcastSocket",
       [&](auto* held) {
         std::unique_ptr<platform::net::DatagramSocket> s;
         ASSERT_FALSE(platform::net::OpenBroadcastSocket(&s));
         held->push_back(std::shared_ptr<platform::net::DatagramSocket>(std::move(s)));
       }},
      {"FileLogWriter text",
       [&](auto* held) {
         std::string error;
         std::shared_ptr<vlog::FileLogWriter> w = vlog::FileLogWriter::Open({.path = dir / "run.log"}, &error);
         ASSERT_TRUE(w) << error;
         held->push_back(w);
       }},
      {"FileLogWriter xml",
       [&](auto* held) {
         std::string error;
         std::shared_ptr<vlog::FileLogWriter> w =
             vlog::FileLogWriter::Open({.path = dir / "run.xml", .xml = true}, &error);
         ASSERT_TRUE(w) << error;
         held->push_back(w);
       }},
      {"SocketLogWriter udp",
       [&](auto* held) {
         std::string error;
         std::shared_ptr<vlog::SocketLogWriter> w = vlog::SocketLogWriter::Open(udp_endpoint, "udp", &error);
         ASSERT_TRUE(w) << error;
         held->push_back(w);
       }},
      {"SocketLogWriter tcp",
       [&](auto* held) {
         std::string error;
         std::shared_ptr<vlog::SocketLogWriter> w = vlog::SocketLogWriter::Open(tcp_endpoint, "tcp", &error);
         ASSERT_TRUE(w) << error;
         held->push_back(w);
       }},
      {"ConnectTcp",
       [&](auto* held) {
         std::unique_ptr<platform::net::TcpConnection> c;
         ASSERT_FALSE(platform::net::ConnectTcp("127.0.0.1", std::stoi(port_of(tcp_peer)), 1000, &c));
         held->push_back(std::shared_ptr<platform::net::TcpConnection>(std::move(c)));
       }},
      {"sql::Conn with a write in progress",
       [&](auto* held) {
         std::unique_ptr<sql::Conn> conn;
         ASSERT_FALSE(sql::Conn::Open({.path = dir / "cat.dat", .passphrase = "k", .create = true}, &conn));
         // The transaction is left open on purpose: without a COMMIT the rollback journal stays
         // open beside the database, so both descriptors are checked.
         ASSERT_FALSE(conn->ExecText("CREATE TABLE t(a); BEGIN; INSERT INTO t VALUES (1)"));
         EXPECT_TRUE(testutil::Exists(dir / "cat.dat-journal"));  // the journal is open as well
         held->push_back(std::shared_ptr<sql::Conn>(std::move(conn)));
       }},
      {"ReadFileChunks",
       [&](auto*) {
         // The file is open only while the callback runs, so the snapshot is taken just before the
         // call and compared inside it. Nothing is put into held.
         std::set<int> outside = OpenDescriptors();
         ASSERT_FALSE(platform::fs::ReadFileChunks(dir / "plain", [&](const char*, size_t) {
           NewDescriptors inside = Since(outside);
           EXPECT_EQ(inside.count, 1u);
           EXPECT_EQ(inside.inherited, std::vector<std::string>{});
         }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken afresh for each case, after the objects of the previous one have been destroyed at the
    // end of its iteration.
    std::set<int> before = OpenDescriptors();
    std::vector<std::shared_ptr<void>> held;
    c.open(&held);
    if (held.empty()) continue;  // checked inside the call
    NewDescriptors opened = Since(before);
    // At least one, not exactly one, since a case may open several, as the database does.
    EXPECT_GE(opened.count, 1u);
    EXPECT_EQ(opened.inherited, std::vector<std::string>{});
  }
  close(udp_peer);
  close(tcp_peer);
}

// The RPC server's listening socket and each connection it accepts.
TEST(CloseOnExecTest, RpcServerListeningAndAcceptedSockets) {
  // Declared before the server, which keeps a pointer to it, so it is destroyed after the server.
  HoldingProcessor processor;
  platform::thrift::TFramedServer server(&processor);
  std::set<int> before = OpenDescriptors();
  // Port 0 lets the system choose; the client asks the server for the result through Port().
  ASSERT_FALSE(server.Listen("127.0.0.1", 0));
  NewDescriptors listening = Since(before);
  EXPECT_EQ(listening.count, 1u);
  EXPECT_EQ(listening.inherited, std::vector<std::string>{});

  // Serve runs until Stop, so it needs a thread of its own.
  std::thread serving([&] { (void)server.Serve(); });
  // Created before the second snapshot, so that the only new descriptor afterwards is the server's
  // end of the connection.
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  before = OpenDescriptors();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(server.Port());
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  NewDescriptors accepted;
  // connect can return before the serving thread has accepted, so the check is repeated every 10
  // ms, up to 500 times or about 5 seconds. It ends as soon as a new descriptor appears.
  for (int i = 0; i < 500 && accepted.count == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    accepted = Since(before);
  }
  EXPECT_EQ(accepted.count, 1u);
  EXPECT_EQ(accepted.inherited, std::vector<std::string>{});
  // Released first, so that a call still held in Process cannot keep the server from finishing.
  processor.Release();
  close(client);
  server.Stop();
  // The thread uses the server and must have ended before both go out of scope; destroying a
  // thread that is still joinable would end the program.
  serving.join();
}

}  // namespace
