// Calls per second of a small RPC method (GetServiceVersion) through the framed
// server and the method table, over 1 and 8 connections, beside a minimal
// server in the same run that reads the same call frames and writes the same
// reply frames without decoding anything. Prints both rates and the ratio.
// Then the cost of the owner check: the median time of a new connection's
// first call through a server that checks the peer's owner and through one
// that does not, and the call rate on open connections of both. Last, the
// wait of a new connection's first call while 64 idle connections (a client
// that leaks them) fill the cap, beside a new connection's first call with
// free slots.
//
// Usage: rpc_bench [seconds per measurement, default 2]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/PeerOwner.h"
#include "platform/thrift/TServer.h"
#include "support/RawRpcClient.h"
#include "support/RpcFakeHandler.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/thriftservice.h"

using testutil::WireBytes;

namespace {

const std::string kCall = WireBytes().Call("GetServiceVersion", 1).Stop().Framed();
const std::string kReply =
    WireBytes().Msg("GetServiceVersion", 2, 1).Field(11, 0).Str("1.0.3.20180404").Stop().Framed();

bool ReadN(int fd, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::recv(fd, buf + done, n - done, 0);
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// The baseline: one thread per connection, read a frame, write the reply.
class MinimalServer {
 public:
  MinimalServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0) {
      std::perror("minimal server");
      std::exit(1);
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    std::thread([this] { Accept(); }).detach();
  }
  uint16_t port() const { return port_; }

 private:
  void Accept() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::thread([c] {
        std::string frame;
        char hdr[4];
        while (ReadN(c, hdr, 4)) {
          uint32_t n = (uint32_t(uint8_t(hdr[0])) << 24) | (uint32_t(uint8_t(hdr[1])) << 16) |
                       (uint32_t(uint8_t(hdr[2])) << 8) | uint32_t(uint8_t(hdr[3]));
          frame.resize(n);
          if (!ReadN(c, frame.data(), n)) break;
          if (::send(c, kReply.data(), kReply.size(), MSG_NOSIGNAL) != ssize_t(kReply.size())) break;
        }
        ::close(c);
      }).detach();
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Calls per second over `conns` connections for `seconds`.
double Measure(uint16_t port, int conns, double seconds) {
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < conns; ++i) {
    threads.emplace_back([&] {
      testutil::RawRpcClient client;
      if (!client.Connect(port)) {
        std::fprintf(stderr, "connect failed\n");
        std::exit(1);
      }
      long n = 0;
      std::string reply;
      while (!stop.load(std::memory_order_relaxed)) {
        if (!client.Send(kCall) || !client.ReadFrame(&reply) || reply != kReply) {
          std::fprintf(stderr, "bad reply\n");
          std::exit(1);
        }
        ++n;
      }
      calls += n;
    });
  }
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return calls.load() / elapsed;
}

// Seconds from connect to the first reply, once per new connection.
double FirstCall(uint16_t port) {
  auto start = std::chrono::steady_clock::now();
  testutil::RawRpcClient client;
  std::string reply;
  if (!client.Connect(port) || !client.Send(kCall) || !client.ReadFrame(&reply) || reply != kReply) {
    std::fprintf(stderr, "new connection failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (seconds <= 0) seconds = 2.0;

  testutil::RpcFakeHandler handler;
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  platform::thrift::TFramedServer server(processor.get());
  if (Error err = server.Listen("127.0.0.1", 0)) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  std::thread serving([&] { (void)server.Serve(); });
  MinimalServer minimal;

  std::printf("GetServiceVersion calls per second, %.1f s each\n", seconds);
  for (int conns : {1, 8}) {
    Measure(server.Port(), conns, seconds / 4);  // warm up
    double base = Measure(minimal.port(), conns, seconds);
    double ours = Measure(server.Port(), conns, seconds);
    std::printf("connections=%d  server=%.0f/s  minimal=%.0f/s  ratio=%.2f (target >= 0.80)\n", conns, ours, base,
                ours / base);
  }

  // The same server with the owner check, beside the one without it.
  platform::net::PeerGate gate("rpc server", platform::net::PolicyForProcess("", nullptr));
  platform::thrift::TFramedServer checked(processor.get());
  checked.SetAdmission([&gate](int fd) { return gate.Admit(fd); });
  if (Error err = checked.Listen("127.0.0.1", 0)) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  std::thread checking([&] { (void)checked.Serve(); });
  const int kConnections = 1000;
  std::vector<double> plain, owner;
  for (int i = 0; i < 50; ++i) FirstCall(checked.Port()), FirstCall(server.Port());  // warm up
  for (int i = 0; i < kConnections; ++i) {  // interleaved, so that drift hits both alike
    plain.push_back(FirstCall(server.Port()));
    owner.push_back(FirstCall(checked.Port()));
  }
  const double mp = Median(plain) * 1e3, mo = Median(owner) * 1e3;
  std::printf("new connection to first reply, median of %d: without owner check=%.3f ms  with=%.3f ms  "
              "cost=%.3f ms (target <= 0.200)\n",
              kConnections, mp, mo, mo - mp);
  for (int conns : {1, 8}) {
    // Each twice, in the order A B B A, the better of each kept: the machine's
    // load drifts over a run.
    double base = Measure(server.Port(), conns, seconds / 2);
    double ours = Measure(checked.Port(), conns, seconds / 2);
    ours = std::max(ours, Measure(checked.Port(), conns, seconds / 2));
    base = std::max(base, Measure(server.Port(), conns, seconds / 2));
    std::printf("open connections=%d  with owner check=%.0f/s  without=%.0f/s  ratio=%.2f (target ~1.00)\n", conns,
                ours, base, ours / base);
  }

  // The cap filled by idle connections of the service's own user: each new
  // connection takes the place of the one idle longest. The new ones are
  // kept open too, so that the cap stays full.
  std::vector<std::unique_ptr<testutil::RawRpcClient>> leaked;
  for (int i = 0; i < platform::thrift::kMaxConnections; ++i) {
    leaked.push_back(std::make_unique<testutil::RawRpcClient>());
    std::string reply;
    if (!leaked.back()->Connect(checked.Port()) || !leaked.back()->Send(kCall) || !leaked.back()->ReadFrame(&reply)) {
      std::fprintf(stderr, "idle connection %d was not served\n", i);
      return 1;
    }
  }
  constexpr int kAtCap = 200;
  std::vector<double> atCap, free;
  for (int i = 0; i < kAtCap; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto client = std::make_unique<testutil::RawRpcClient>();
    std::string reply;
    if (!client->Connect(checked.Port()) || !client->Send(kCall) || !client->ReadFrame(&reply) || reply != kReply) {
      std::fprintf(stderr, "a call at the cap was not answered\n");
      return 1;
    }
    atCap.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    leaked.push_back(std::move(client));
    if (leaked.size() > 2 * platform::thrift::kMaxConnections) leaked.erase(leaked.begin());  // closed long since
    free.push_back(FirstCall(server.Port()));
  }
  const double mc = Median(atCap) * 1e3, mf = Median(free) * 1e3;
  std::printf("new connection's first call with 64 idle connections at the cap, median of %d: %.3f ms, "
              "slowest %.3f ms; with free slots (no owner check) %.3f ms; ratio %.2f "
              "(target: answered at once; before: no answer until an idle one was let go)\n",
              kAtCap, mc, *std::max_element(atCap.begin(), atCap.end()) * 1e3, mf, mc / mf);
  leaked.clear();
  checked.Stop();
  checking.join();
  server.Stop();
  serving.join();
  return 0;
}
