// Requests per second of the phone API's "/check" and "/uploadquery" over
// keep-alive connections (1, 8 and 64), beside a bare event-driven Boost.Beast
// server in the same run with the same number of I/O threads, each request
// read whole and answered with a fixed body of the same size and the same
// headers; then the "/check" rate with 1,000 idle connections held beside it
// against the rate without them. Clients spread their connections over
// source addresses in 127.0.0.0/8, at most 16 a source address (the service
// takes 32 from one peer). Prints the rates and the ratios.
//
// Usage: http_bench [seconds per measurement, default 3] [folder, default /tmp]
#include <utility>  // before the Asio headers (GCC 12 in C++20 mode)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "localfile/fileprocess.h"
#include "platform/log/Logger.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "support/BenchUtil.h"
#include "util/svruuid.h"

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

const char kBenchKey[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// The service's I/O threads, and so the bare server's.
constexpr int kIoThreads = 2;
// Connections a client source address opens at most.
constexpr int kPerSource = 16;
constexpr int kIdle = 1000;

// The baseline: an event-driven server on kIoThreads threads, each running
// an I/O context of its own (connections handed to them in turn, so no
// handler moves between threads), that accepts on loopback, reads each
// request with its body and writes `body` with the JSON headers, keeping the
// connection while the request asks for it.
class BareServer {
 public:
  explicit BareServer(std::string body) : body_(std::move(body)) {
    for (int i = 0; i < kIoThreads; ++i) {
      contexts_.push_back(std::make_unique<net::io_context>(1));
      work_.emplace_back(contexts_.back()->get_executor());
    }
    acceptor_.emplace(*contexts_[0], tcp::endpoint{net::ip::make_address_v4("127.0.0.1"), 0});
    accept();
    for (auto& ioc : contexts_) threads_.emplace_back([&ioc = *ioc] { ioc.run(); });
  }
  ~BareServer() {
    for (auto& ioc : contexts_) ioc->stop();
    for (auto& t : threads_) t.join();
  }
  uint16_t port() const { return acceptor_->local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket s, const std::string& b) : sock(std::move(s)), body(b) {}
    void read() {
      parser.emplace();
      parser->body_limit(64u << 20);
      bhttp::async_read(sock, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (!ec) self->answer();
      });
    }
    void answer() {
      res = {bhttp::status::ok, 11};
      res.set("Content-Type", "application/json; charset=utf-8");
      res.set("X-Powered-By", "VLService");
      res.body() = body;
      res.keep_alive(parser->get().keep_alive());
      res.prepare_payload();
      bhttp::async_write(sock, res, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (!ec && self->res.keep_alive()) self->read();
      });
    }
    tcp::socket sock;
    const std::string& body;
    beast::flat_buffer buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser;
    bhttp::response<bhttp::string_body> res;
  };

  void accept() {
    net::io_context& ioc = *contexts_[next_++ % contexts_.size()];
    acceptor_->async_accept(ioc, [this](beast::error_code ec, tcp::socket s) {
      if (ec) return;
      s.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(s), body_)->read();
      accept();
    });
  }

  std::string body_;
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> work_;
  std::optional<tcp::acceptor> acceptor_;
  size_t next_ = 0;  // the context of the next accepted connection
  std::vector<std::thread> threads_;
};

// A connection to 127.0.0.1:`port` from the source address 127.0.`net`.`host`.
// Reads give up after 10 s, so a server that stops answering ends the bench.
int Connect(uint16_t port, int net, int host) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(net) << 8 | static_cast<uint32_t>(host));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// The client connection `i` of a measurement: 127.0.1.x, kPerSource to an address.
int ClientConnect(uint16_t port, int i) { return Connect(port, 1, 1 + i / kPerSource); }

// Sends `request` and reads one answer; its body, or exits on a failure.
std::string RoundTrip(int fd, const std::string& request, std::string& pending) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    std::perror("send");
    std::exit(1);
  }
  char buf[16384];
  size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      std::fprintf(stderr, "connection closed\n");
      std::exit(1);
    }
    pending.append(buf, static_cast<size_t>(n));
  }
  size_t cl = pending.find("Content-Length: ");
  size_t length = cl < end ? std::strtoul(pending.c_str() + cl + 16, nullptr, 10) : 0;
  while (pending.size() < end + 4 + length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      std::fprintf(stderr, "connection closed\n");
      std::exit(1);
    }
    pending.append(buf, static_cast<size_t>(n));
  }
  std::string body = pending.substr(end + 4, length);
  pending.erase(0, end + 4 + length);
  return body;
}

std::string Request(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: bench\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// Requests per second over `conns` keep-alive connections for `seconds`.
double Rate(uint16_t port, const std::string& request, const std::string& want, int conns, double seconds) {
  std::atomic<bool> stop{false};
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < conns; ++i) {
    threads.emplace_back([&, i] {
      int fd = ClientConnect(port, i);
      std::string pending;
      long n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        if (RoundTrip(fd, request, pending) != want) {
          std::fprintf(stderr, "unexpected answer\n");
          std::exit(1);
        }
        ++n;
      }
      total += n;
      ::close(fd);
    });
  }
  double t0 = benchutil::Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  return static_cast<double>(total.load()) / (benchutil::Now() - t0);
}

// kIdle connections that send nothing, from 127.0.0.10 upward, 25 to an
// address, held until destroyed.
class IdleConnections {
 public:
  explicit IdleConnections(uint16_t port) {
    for (int i = 0; i < kIdle; ++i) fds_.push_back(Connect(port, 0, 10 + i / 25));
  }
  ~IdleConnections() {
    for (int fd : fds_) ::close(fd);
  }
  // How many the server has not closed.
  int Open() const {
    std::vector<pollfd> p;
    for (int fd : fds_) p.push_back({fd, POLLIN | POLLRDHUP, 0});
    ::poll(p.data(), p.size(), 0);
    return static_cast<int>(std::count_if(p.begin(), p.end(), [](const pollfd& x) { return x.revents == 0; }));
  }

 private:
  std::vector<int> fds_;
};

// The descriptors this process holds (the service's among them).
int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (!benchutil::EnoughFreeSpace(folder, 1, 64)) return 1;
  // Both ends of every connection are in this process: the idle ones alone
  // take 2,000 descriptors.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2 * kIdle + 512) {
    std::fprintf(stderr, "the open-file hard limit is %llu; the bench needs %d\n",
                 static_cast<unsigned long long>(files.rlim_max), 2 * kIdle + 512);
    return 1;
  }
  // No log writers: the service runs at INFO or above in this bench, so the
  // per-request DEBUG lines are not written.
  vlog::InstallFilters({});

  const std::string dir = benchutil::MakeKeyedWorkDir(folder, "http_bench", kBenchKey);
  const std::string path = dir + "/file.dat";
  benchutil::Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  datalayer::VelmoraDB db;
  db.SetKeyBase(dir);
  benchutil::Check(db.Init(path), "init");
  localfile::ThumbProcess tp;
  process::SvcConf conf;

  restapi::HttpService link;
  link.listenHost = "127.0.0.1";
  link.InitHttpService(db, tp, "0", conf);
  link.StartHttpService();
  const uint16_t port = link.WaitListening(std::chrono::seconds(5));
  if (port == 0) {
    std::fprintf(stderr, "the service does not listen\n");
    return 1;
  }

  // Pair one device, so that "/uploadquery" finds its auth code.
  restapi::AppLoginInfo info;
  benchutil::Check(link.CreateAppLoginInfo(&info), "pairing code");
  std::string pending;
  int fd = ClientConnect(port, 0);
  nlohmann::json login = nlohmann::json::parse(RoundTrip(
      fd, Request("/auth", R"({"RegCode":")" + info.RegCode + R"(","DeviceName":"bench","DeviceUUID":"dev"})"),
      pending));
  ::close(fd);
  const std::string auth = login["AuthCode"];

  struct Route {
    const char* name;
    std::string request;
    std::string answer;
    double target;
  };
  const Route routes[] = {
      {"/check", Request("/check", R"({"Method":"check","AppOsType":"android","AppVer":"1.0"})"),
       R"({"ServerVer":"","Result":0})", 0.7},
      {"/uploadquery",
       Request("/uploadquery", R"({"Method":"query","SvrUUID":")" + util::GetSvrUUID() + R"(","AuthCode":")" + auth +
                                   R"(","DeviceUUID":"dev","FReset":0})"),
       R"({"LUFTimestamp":"","Result":0})", 0.4},
  };
  std::printf("http_bench: %u cores, %d I/O threads on each side\n", std::thread::hardware_concurrency(),
              kIoThreads);
  std::printf("%-13s %5s %14s %14s %7s %7s\n", "route", "conns", "service req/s", "bare req/s", "ratio", "target");
  for (const Route& r : routes) {
    BareServer bare(r.answer);
    for (int conns : {1, 8, 64}) {
      // Alternating rounds, the best of each side: the machine's other load
      // then weighs on both alike.
      double ours = 0, base = 0;
      for (int round = 0; round < 3; ++round) {
        ours = std::max(ours, Rate(port, r.request, r.answer, conns, seconds / 3));
        base = std::max(base, Rate(bare.port(), r.request, r.answer, conns, seconds / 3));
      }
      std::printf("%-13s %5d %14.0f %14.0f %7.2f %7.2f\n", r.name, conns, ours, base, ours / base, r.target);
    }
  }

  // "/check" with kIdle idle connections held, against the rate without
  // them, in alternating rounds. The service closes a connection that sends
  // no header within 10 s of its accept, so each round opens its own and
  // measures once the service holds them all.
  const Route& check = routes[0];
  const int conns = 8;
  double alone = 0, loaded = 0;
  int held = kIdle;
  for (int round = 0; round < 3; ++round) {
    alone = std::max(alone, Rate(port, check.request, check.answer, conns, seconds / 3));
    const int before = OpenDescriptors();
    IdleConnections idle(port);
    const double until = benchutil::Now() + 5;
    while (OpenDescriptors() < before + 2 * kIdle && benchutil::Now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loaded = std::max(loaded, Rate(port, check.request, check.answer, conns, seconds / 3));
    held = std::min(held, idle.Open());
  }
  std::printf("/check over %d connections: %.0f req/s alone, %.0f req/s with %d idle connections held "
              "(%d still open at the end of each round), ratio %.2f (target 0.90)\n",
              conns, alone, loaded, kIdle, held, loaded / alone);
  std::filesystem::remove_all(dir);
  return 0;
}
