// Requests per second of the phone API's "/check" and "/uploadquery" over
// keep-alive connections (1 and 8), beside a bare Boost.Beast server in the
// same run: one thread per connection, each request read whole and answered
// with a fixed body of the same size and the same headers. Prints both rates
// and the ratio.
//
// Usage: http_bench [seconds per measurement, default 3] [folder, default /tmp]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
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

// The baseline: accepts on loopback, one thread per connection, reads each
// request with its body and writes `body` with the JSON headers.
class BareServer {
 public:
  explicit BareServer(std::string body) : body_(std::move(body)), acceptor_(ioc_, {net::ip::make_address_v4("127.0.0.1"), 0}) {
    std::thread([this] { accept(); }).detach();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    for (;;) {
      tcp::socket s(ioc_);
      beast::error_code ec;
      acceptor_.accept(s, ec);
      if (ec) return;
      std::thread([this, sock = std::move(s)]() mutable { serve(std::move(sock)); }).detach();
    }
  }
  void serve(tcp::socket sock) {
    beast::error_code ec;
    sock.set_option(tcp::no_delay(true), ec);
    beast::flat_buffer buffer;
    for (;;) {
      bhttp::request_parser<bhttp::string_body> parser;
      parser.body_limit(64u << 20);
      bhttp::read(sock, buffer, parser, ec);
      if (ec) return;
      bhttp::response<bhttp::string_body> res{bhttp::status::ok, 11};
      res.set("Content-Type", "application/json; charset=utf-8");
      res.set("X-Powered-By", "VLService");
      res.body() = body_;
      res.keep_alive(parser.get().keep_alive());
      res.prepare_payload();
      bhttp::write(sock, res, ec);
      if (ec) return;
    }
  }

  std::string body_;
  net::io_context ioc_;
  tcp::acceptor acceptor_;
};

int Connect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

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
    threads.emplace_back([&] {
      int fd = Connect(port);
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

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (!benchutil::EnoughFreeSpace(folder, 1, 64)) return 1;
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
  int fd = Connect(port);
  nlohmann::json login = nlohmann::json::parse(RoundTrip(
      fd, Request("/auth", R"({"RegCode":")" + info.RegCode + R"(","DeviceName":"bench","DeviceUUID":"dev"})"),
      pending));
  ::close(fd);
  const std::string auth = login["AuthCode"];

  struct Route {
    const char* name;
    std::string request;
    std::string answer;
  };
  const Route routes[] = {
      {"/check", Request("/check", R"({"Method":"check","AppOsType":"android","AppVer":"1.0"})"),
       R"({"ServerVer":"","Result":0})"},
      {"/uploadquery",
       Request("/uploadquery", R"({"Method":"query","SvrUUID":")" + util::GetSvrUUID() + R"(","AuthCode":")" + auth +
                                   R"(","DeviceUUID":"dev","FReset":0})"),
       R"({"LUFTimestamp":"","Result":0})"},
  };
  std::printf("%-13s %5s %14s %14s %7s\n", "route", "conns", "service req/s", "bare req/s", "ratio");
  for (const Route& r : routes) {
    // Its threads run until the process ends, so it is never destroyed.
    auto* bare = new BareServer(r.answer);
    for (int conns : {1, 8}) {
      // Alternating rounds, the best of each side: the machine's other load
      // then weighs on both alike.
      double ours = 0, base = 0;
      for (int round = 0; round < 3; ++round) {
        ours = std::max(ours, Rate(port, r.request, r.answer, conns, seconds / 3));
        base = std::max(base, Rate(bare->port(), r.request, r.answer, conns, seconds / 3));
      }
      std::printf("%-13s %5d %14.0f %14.0f %7.2f\n", r.name, conns, ours, base, ours / base);
    }
  }
  std::printf("target: ratio at least 0.70\n");
  std::filesystem::remove_all(dir);
  return 0;
}
