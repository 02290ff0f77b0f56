// http_attack_bench: the phone link's HTTP server under four hostile mixes,
// each against what a phone of another address sees. The server (default
// limits, a stand-in handler) runs in a child process, so that its memory is
// its own; the hosts and the phone are sockets of this process bound to
// addresses of 127.0.0.0/8. See bench/README.md.
//
//   http_attack_bench [mix ...]   (1 to 4; all four when none is named)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpServer.h"
#include "platform/log/Logger.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace http = platform::http;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- the server side, in the child ----

long StatusKiB(const char* key) {
  // The kernel writes these lines as a key with its colon, blanks, a number and "kB". The callers
  // pass the colon too, so that the key matches one whole name.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests for the key at the line's start alone. atol then skips the
    // blanks and stops at the unit, so "VmRSS:   2048 kB" gives 2048.
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  // Reached when the file can't be opened or has no such line, so -1 stands apart from a real size
  // of 0.
  return -1;
}

// Serves the mixes by path: "/rss" reports memory and connection figures, "/hold" keeps its body
// in memory until "/release" comes, and other paths get "{}" at once. State lasts as long as the
// child process, which is one mix.
struct AttackHandler : http::Handler {
  // Set by RunServer before it listens, because the server takes the handler first and "/rss"
  // reads through this pointer.
  http::HttpServer* server = nullptr;
  std::mutex mu;
  std::condition_variable changed;
  // Guarded by `mu` and not set back, so a "/hold" that comes after the release returns at once.
  bool released = false;

  // "/hold" blocks the thread it runs on. Keeping the figures and the release off those threads
  // means they can be answered while four bodies are held.
  bool ServesOnIoThread(const http::Request& r) override {
    return r.target == "/check" || r.target.rfind("/rss", 0) == 0 || r.target == "/release";
  }
  void Serve(const http::Request& r, http::Response* res) override {
    res->status = 200;
    if (r.target == "/rss" || r.target == "/rss?reset") {
      // Writing 5 to clear_refs makes Linux set the peak (VmHWM) back to the present RSS. The
      // temporary stream closes at the end of this statement, so the write is done before the
      // figures below are read.
      if (r.target == "/rss?reset") std::ofstream("/proc/self/clear_refs") << "5";
      // Five numbers in the order in which Ask scans them: peak, RSS, held, connections, bound.
      // The connections are a count; the byte figures are shifted down by 10 to KiB like the other
      // two.
      res->body = std::to_string(StatusKiB("VmHWM:")) + " " + std::to_string(StatusKiB("VmRSS:")) + " " +
                  std::to_string(server->HeldBytes() >> 10) + " " + std::to_string(server->ActiveConnections()) +
                  " " + std::to_string(server->MemoryBound() >> 10);
    } else if (r.target == "/release") {
      // The flag changes under the lock, so a "/hold" between its test and its sleep can't miss
      // the wake-up.
      std::lock_guard<std::mutex> lock(mu);
      released = true;
      changed.notify_all();
    } else if (r.target == "/hold") {
      std::unique_lock<std::mutex> lock(mu);
      // The predicate covers both spurious wake-ups and a release that came first. After 60
      // seconds the call is answered anyway, so a lost release can't block it for good.
      changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
    }
    if (res->body.empty()) res->body = "{}";
  }
  void Refuse(http::Refusal why, http::Response* res) override {
    // The two refusals the mixes can tell apart are 503 for a busy server and 413 for a body too
    // large; other reasons become 400.
    res->status = why == http::Refusal::kBusy ? 503 : why == http::Refusal::kBodyTooLarge ? 413 : 400;
    res->body = "refused";
  }
};

// Runs in the forked child and leaves by _exit, which skips exit handlers and drops the copy of
// the parent's unwritten stdout, so that nothing is printed twice.
[[noreturn]] void RunServer(int portPipe) {
  vlog::InstallFilters({});
  AttackHandler handler;
  http::HttpServer server(&handler);
  handler.server = &server;
  // Port "0" lets the kernel choose a free port, which is known once Listen has succeeded. A true
  // result here is an error.
  if (server.Listen("127.0.0.1", "0")) _exit(2);
  const uint16_t port = server.Port();
  // Sent after Listen, so the parent can connect as soon as it reads the number. Both ends are one
  // program on one machine, so the raw two bytes need no conversion.
  if (::write(portPipe, &port, sizeof port) != sizeof port) _exit(2);
  ::close(portPipe);
  (void)server.Serve();
  _exit(0);
}

// ---- the hosts and the phone ----

uint16_t g_port = 0;

// A connected non-blocking socket from `from` (dotted), or -1.
int Connect(const std::string& from, bool blocking = false) {
  // The socket starts out blocking whatever the caller asked for, so that connect below finishes
  // or fails before this returns.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
  // Lets bind take a port whose last connection is still in TIME_WAIT, which matters when holders
  // reconnect again and again from a few addresses.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(g_port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  // Switched after the connect, so callers don't have to deal with a connection still in progress.
  if (!blocking) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// For blocking sockets: send may take part of the data, so it loops until all is taken. A full
// non-blocking socket would count as a failure. MSG_NOSIGNAL turns a closed peer into an error
// instead of a signal.
bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Reads one answer on a blocking socket: its status, or 0 on close or time-out.
int ReadStatus(int fd, double seconds, std::string* body = nullptr) {
  // Splits the seconds for the socket option: 2.5 becomes 2 s and 500,000 µs. The limit holds for
  // each recv, not for the whole answer, so an answer in pieces may take longer.
  timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<long>(seconds)) * 1e6)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char b[4096];
  for (;;) {
    // Searched again after each read, as the blank line that ends the headers may be split between
    // two reads.
    const size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t cl = got.find("Content-Length: ");
      // 16 is the length of "Content-Length: ". An answer without that header counts as having no
      // body and is complete once its headers are.
      const size_t len = cl == std::string::npos ? 0 : std::strtoul(got.c_str() + cl + 16, nullptr, 10);
      if (got.size() >= end + 4 + len) {
        if (body) *body = got.substr(end + 4, len);
        // "HTTP/1.1 " takes 9 characters, so the status begins at offset 9.
        return std::atoi(got.c_str() + 9);
      }
    }
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0) return 0;
    got.append(b, static_cast<size_t>(n));
  }
}

// `length` is what the request declares, not what follows it: the holders declare 64 MiB or 64 KiB
// and leave the body unfinished.
std::string Header(const std::string& target, size_t length) {
  return "POST " + target + " HTTP/1.1\r\nHost: b\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// One request from a fresh connection of `from`; its status and the seconds to the answer.
int Call(const std::string& from, const std::string& target, const std::string& body, double* secs,
         std::string* answer = nullptr, double wait = 30) {
  // Started before the connect, so the time includes waiting to be let in as well as the sending
  // and the answer.
  const Clock::time_point t0 = Clock::now();
  int fd = Connect(from, true);
  if (fd < 0) return -1;
  const std::string head = Header(target, body.size());
  // The whole body goes out before anything is read, and a failed send gives 0 like a missing
  // answer. SendPaced is the variant that reads while it sends.
  int status = SendAll(fd, head.data(), head.size()) && SendAll(fd, body.data(), body.size())
                   ? ReadStatus(fd, wait, answer)
                   : 0;
  if (secs) *secs = Since(t0);
  ::close(fd);
  return status;
}

// The server's figures as "/rss" reports them, in KiB except `active`. The peak counts from the
// process's start or the last reset.
struct ServerState {
  long peakKiB = 0, rssKiB = 0, heldKiB = 0, boundKiB = 0;
  int active = 0;
};

ServerState Ask(bool reset = false) {
  std::string body;
  ServerState st;
  // Asked from an address that no holder or phone uses, so that the question doesn't count towards
  // their hosts. When it isn't answered the state stays all zero, which leaves the callers' maxima
  // as they were.
  if (Call("127.0.9.1", reset ? "/rss?reset" : "/rss", "", nullptr, &body) == 200) {
    std::sscanf(body.c_str(), "%ld %ld %ld %d %ld", &st.peakKiB, &st.rssKiB, &st.heldKiB, &st.active, &st.boundKiB);
  }
  return st;
}

// Hosts that hold connections: each sends `first` once connected, then
// `trickle` bytes every `every`, and reconnects whenever it is closed.
class Holders {
 public:
  Holders(std::vector<std::string> from, std::string first, size_t trickle, std::chrono::milliseconds every)
      : from_(std::move(from)), first_(std::move(first)), trickle_(trickle), every_(every) {
    // Started in the body, when every member that run() uses has been initialised.
    thread_ = std::thread([this] { run(); });
  }
  ~Holders() {
    stop_ = true;
    thread_.join();
  }
  int reconnects() const { return reconnects_.load(); }

 private:
  void run() {
    // -1 marks a place without a connection. `fds`, `sent` and `from_` share their index, so a
    // place keeps its address through reconnects.
    std::vector<int> fds(from_.size(), -1);
    std::vector<size_t> sent(from_.size(), 0);
    auto open = [&](size_t i) {
      fds[i] = Connect(from_[i]);
      sent[i] = 0;
    };
    for (size_t i = 0; i < fds.size(); ++i) open(i);
    Clock::time_point next = Clock::now();
    const std::string drip(trickle_ == 0 ? 1 : trickle_, 'd');
    while (!stop_) {
      // Decided once per pass, so all places drip in the same pass. With a trickle of 0 this stays
      // false and the connections just sit there.
      const bool drop = trickle_ != 0 && Clock::now() >= next;
      if (drop) next = Clock::now() + every_;
      for (size_t i = 0; i < fds.size(); ++i) {
        int& fd = fds[i];
        // An empty place is retried on each pass, about every 10 ms. The count is of attempts, so
        // a connect that fails is counted again next time.
        if (fd < 0) {
          open(i);
          reconnects_.fetch_add(1);
          continue;
        }
        char b[512];
        // Used to notice a close: 0 means the server closed, EAGAIN means open with nothing to
        // read. Bytes of an answer are thrown away.
        ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        bool closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        // `first_` may take several passes, as a socket accepts only what fits. The drip waits
        // until all of it is out, so dripped bytes are always body.
        if (!closed && sent[i] < first_.size()) {
          ssize_t k = ::send(fd, first_.data() + sent[i], first_.size() - sent[i], MSG_NOSIGNAL | MSG_DONTWAIT);
          if (k > 0) sent[i] += static_cast<size_t>(k);
          if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
        } else if (!closed && drop) {
          closed = ::send(fd, drip.data(), drip.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                   errno != EWOULDBLOCK;
        }
        if (closed) {
          ::close(fd);
          fd = -1;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::vector<std::string> from_;
  std::string first_;
  size_t trickle_;
  std::chrono::milliseconds every_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

std::vector<std::string> Addresses(int net, int hosts, int each) {
  std::vector<std::string> out;
  for (int h = 1; h <= hosts; ++h) {
    for (int i = 0; i < each; ++i) out.push_back("127.0." + std::to_string(net) + "." + std::to_string(h));
  }
  return out;
}

void SlowHolders() {
  std::printf("\n1. Slow holders: 8 hosts x 4 connections declare 64 MiB bodies and send 1 byte a second\n");
  std::printf("   (reconnecting when closed); a phone of another host sends a 6 MiB body at full speed.\n");
  const Clock::time_point start = Clock::now();
  // 32 connections declare 2 GiB between them. At a byte a second a 64 MiB body would take about
  // two years, so none completes during the mix.
  Holders holders(Addresses(10, 8, 4), Header("/slow", 64u << 20), 1, std::chrono::milliseconds(1000));
  const std::string body(6u << 20, 'p');
  double worst = 0;
  // Moments counted from the start, not pauses: when a call outlasts the next moment, the
  // following one starts straight away.
  for (double at : {3.0, 12.0, 24.0}) {
    while (Since(start) < at) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ServerState st = Ask();
    double secs = 0;
    const int status = Call("127.0.4.1", "/x", body, &secs);
    worst = std::max(worst, secs);
    std::printf("   at %4.1f s (budget held %ld MiB): answered %d after %.2f s\n", at, st.heldKiB >> 10, status, secs);
  }
  std::printf("   phone's longest wait %.2f s (target: answered 200 within 3 s; before: 503 after 10 s)\n", worst);
}

void FullCap() {
  std::printf("\n2. Full cap: 128 hosts x 32 connections, each a 64 KiB body sent all but its last byte\n");
  std::printf("   (reconnecting when closed); a phone of another host calls \"/check\" on new connections.\n");
  // With one byte missing of 65,536 the request stays incomplete, and the trickle of 0 below means
  // that byte isn't sent.
  std::string almost = Header("/x", 64u << 10) + std::string((64u << 10) - 1, 'h');
  Holders holders(Addresses(11, 128, 32), almost, 0, std::chrono::milliseconds(0));
  // The holders open 4,096 connections. Going on at 4,090 leaves room for a few that are
  // reconnecting, and 30 seconds bounds the wait if the server admits fewer.
  for (Clock::time_point t0 = Clock::now(); Since(t0) < 30;) {
    if (Ask().active >= 4090) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the rate window
  const ServerState st = Ask();
  std::vector<double> lat;
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    double secs = 0;
    // Adds 1 for a 200. A call that times out still puts its wait into `lat`, so it shows in the
    // slowest figure.
    answered += Call("127.0.4.1", "/check", "{}", &secs, nullptr, 10) == 200;
    lat.push_back(secs);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::sort(lat.begin(), lat.end());
  std::printf("   %d connections held; %d of 20 answered; latency median %.1f ms, slowest %.1f ms;"
              " %d holders reconnected\n",
              st.active, answered, lat[lat.size() / 2] * 1e3, lat.back() * 1e3, holders.reconnects());
  std::printf("   (target: every call answered, the slowest within 1 s; before: no answer within 5 s)\n");
}

void MemoryMix() {
  std::printf("\n3. Memory mix: 4,092 connections from 128 hosts, each with a 64 KiB body half sent,\n");
  std::printf("   and 4 bodies of 60 MiB from 4 other hosts held by their handler.\n");
  // Resets the peak, so that it covers this mix alone; the RSS read here is the start that the
  // peak is compared with.
  const ServerState before = Ask(/*reset=*/true);
  std::vector<std::thread> big;
  std::vector<int> bigStatus(4, 0);
  const std::string sixty(60u << 20, 'b');
  for (int i = 0; i < 4; ++i) {
    // `i` is copied because the loop changes it, while each thread writes its own element of
    // `bigStatus`. The shared body and the vector must outlive the threads, which are joined
    // below.
    big.emplace_back([&, i] { bigStatus[i] = Call("127.0.12." + std::to_string(i + 1), "/hold", sixty, nullptr); });
  }
  std::string half = Header("/x", 64u << 10) + std::string(32u << 10, 'm');
  std::vector<std::string> from;
  // 4,092 over 128 hosts gives the first 124 hosts 32 connections and the last four 31. With the
  // four large bodies that makes 4,096.
  for (int i = 0; i < 4092; ++i) from.push_back("127.0.13." + std::to_string(1 + i % 128));
  Holders holders(from, half, 0, std::chrono::milliseconds(0));
  ServerState peak = before;
  for (Clock::time_point t0 = Clock::now(); Since(t0) < 15;) {
    ServerState st = Ask();
    // Each figure keeps its own maximum, so the ones printed need not come from the same moment.
    peak.peakKiB = std::max(peak.peakKiB, st.peakKiB);
    peak.heldKiB = std::max(peak.heldKiB, st.heldKiB);
    peak.active = std::max(peak.active, st.active);
    peak.boundKiB = st.boundKiB;
    // Stays at least 5 seconds even when all connections are up, as their half bodies may still be
    // arriving.
    if (st.active >= 4096 && Since(t0) > 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  double secs = 0;
  // Must come before the joins: the four threads wait for answers that "/hold" gives once it is
  // released.
  Call("127.0.9.2", "/release", "", &secs);
  for (auto& t : big) t.join();
  std::printf("   %d connections; budget count at most %ld MiB of a bound of %ld MiB\n", peak.active,
              peak.heldKiB >> 10, peak.boundKiB >> 10);
  std::printf("   server's peak RSS %ld MiB, %ld MiB at the start (target: at most the bound above the start;"
              " before: 570 MiB from 12)\n",
              peak.peakKiB >> 10, before.rssKiB >> 10);
  std::printf("   the 60 MiB bodies answered %d %d %d %d\n", bigStatus[0], bigStatus[1], bigStatus[2], bigStatus[3]);
}

// Sends `body` to `target` from a fresh connection of `from` at no more than
// `rate` bytes a second, in pieces of a tenth of that every 100 ms, as a phone
// on a slow link does, and reads the answer as it comes, even before the body
// is all sent. Its status (0 on close or time-out), the seconds from the
// connect to the answer, and the body bytes sent by then.
struct PacedCall {
  int status = 0;
  double secs = 0;
  size_t sent = 0;
};

PacedCall SendPaced(const std::string& from, const std::string& target, const std::string& body, size_t rate) {
  PacedCall out;
  const Clock::time_point t0 = Clock::now();
  int fd = Connect(from, true);
  if (fd < 0) {
    out.status = -1;
    return out;
  }
  std::atomic<bool> answered{false};
  std::atomic<size_t> sent{0};
  // The body goes out on a thread of its own, so that a refusal sent halfway through is seen when
  // it comes and not after the last piece.
  std::thread sender([&] {
    const std::string head = Header(target, body.size());
    if (!SendAll(fd, head.data(), head.size())) return;
    // At 100 KiB/s a piece is 10,240 bytes, so 6 MiB takes 615 pieces and about 61 seconds. The
    // minimum of 1 keeps the loop moving at rates below 10.
    const size_t piece = std::max<size_t>(rate / 10, 1);
    for (size_t at = 0; at < body.size() && !answered.load(); at += piece) {
      // Set before the send, so the time the send takes is part of the 100 ms. A late piece isn't
      // made up for, which keeps the rate from going above `rate`.
      const Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
      const size_t n = std::min(piece, body.size() - at);
      if (!SendAll(fd, body.data() + at, n)) return;
      sent.fetch_add(n);
      std::this_thread::sleep_until(next);
    }
  });
  out.status = ReadStatus(fd, 300);
  out.secs = Since(t0);
  // Read before the sender is told to stop, so pieces that still slip out afterwards aren't
  // counted.
  out.sent = sent.load();
  answered.store(true);
  ::shutdown(fd, SHUT_RDWR);  // wakes a send that waits on a full socket
  // Joined before the close, or the sender could write to a descriptor number already given to
  // another socket.
  sender.join();
  ::close(fd);
  return out;
}

// Samples the server's state every 250 ms until destroyed, keeping the most
// each figure reached.
class Sampler {
 public:
  Sampler() {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        // Asked outside the lock, so most() doesn't have to wait for a slow answer.
        const ServerState st = Ask();
        {
          std::lock_guard<std::mutex> lock(mu_);
          most_.peakKiB = std::max(most_.peakKiB, st.peakKiB);
          most_.rssKiB = std::max(most_.rssKiB, st.rssKiB);
          most_.heldKiB = std::max(most_.heldKiB, st.heldKiB);
          most_.active = std::max(most_.active, st.active);
          // An unanswered Ask gives 0, which must not replace the bound already known.
          if (st.boundKiB > 0) most_.boundKiB = st.boundKiB;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
  }
  ~Sampler() {
    stop_.store(true);
    thread_.join();
  }
  ServerState most() {
    std::lock_guard<std::mutex> lock(mu_);
    return most_;
  }

 private:
  std::mutex mu_;
  ServerState most_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void SlowPhone(size_t rate) {
  std::printf("\n4. Slow phone at %zu KiB/s: 8 hosts x 4 connections declare 64 MiB bodies and send 1 byte a\n",
              rate >> 10);
  std::printf("   second (reconnecting when closed); once they hold the budget, a phone of another host sends\n");
  std::printf("   its 6 MiB chunk at %zu KiB/s.\n", rate >> 10);
  const Clock::time_point start = Clock::now();
  Holders holders(Addresses(10, 8, 4), Header("/slow", 64u << 20), 1, std::chrono::milliseconds(1000));
  ServerState st;
  // Waits at least 5 seconds, then until 256 MiB are held (four of the declared bodies), but
  // starts no further round after 20 seconds.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    st = Ask();
  } while (Since(start) < 20 && (st.heldKiB < (256 << 10) || Since(start) < 5));
  const double at = Since(start);
  // Taken so that the reconnects of the filling phase can be subtracted from those during the
  // phone's call.
  const int reconnectsBefore = holders.reconnects();
  const std::string chunk(6u << 20, 'p');
  PacedCall phone;
  ServerState most;
  {
    // Lives just as long as the phone's call, so its maxima leave out the filling phase. They are
    // copied before the block ends and its thread is joined.
    Sampler sampler;
    phone = SendPaced("127.0.4.1", "/x", chunk, rate);
    most = sampler.most();
  }
  std::printf("   at %4.1f s (budget held %ld MiB): the phone answered %d after %.1f s, %.2f of 6 MiB sent;"
              " holders reconnected %d times meanwhile\n",
              at, st.heldKiB >> 10, phone.status, phone.secs, static_cast<double>(phone.sent) / (1u << 20),
              holders.reconnects() - reconnectsBefore);
  std::printf("   budget count at most %ld MiB of a bound of %ld MiB; server's peak RSS %ld MiB\n", most.heldKiB >> 10,
              most.boundKiB >> 10, most.peakKiB >> 10);
  std::printf("   (target: 200 once the whole chunk is sent, the count within the bound)\n");
}

// A server in a child process of its own; its pid, or -1.
pid_t StartServer() {
  int p[2];
  if (::pipe(p) != 0) return -1;
  // fork copies the calling thread alone. The mixes join their threads before they return, so none
  // is running here.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(p[0]);
    RunServer(p[1]);
  }
  ::close(p[1]);
  // The parent's write end is closed by now, so a child that exits early ends this read with 0
  // bytes instead of leaving it waiting.
  const bool started = ::read(p[0], &g_port, sizeof g_port) == sizeof g_port;
  ::close(p[0]);
  if (!started) {
    std::fprintf(stderr, "http_attack_bench: the server did not start\n");
    return -1;
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  struct Mix {
    int number;
    std::function<void()> run;
  };
  // The three entries numbered 4 differ in the phone's rate, so choosing 4 runs all of them, each
  // against a new server.
  std::vector<Mix> mixes = {{1, SlowHolders},
                            {2, FullCap},
                            {3, MemoryMix},
                            {4, [] { SlowPhone(100u << 10); }},
                            {4, [] { SlowPhone(150u << 10); }},
                            {4, [] { SlowPhone(200u << 10); }}};
  // Indexed by mix number, so place 0 is unused. Without arguments every place starts out true.
  std::vector<bool> chosen(5, argc == 1);
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    // atoi gives 0 for text that isn't a number, so such an argument ends here as well.
    if (n < 1 || n > 4) {
      std::fprintf(stderr, "usage: http_attack_bench [mix ...] (mixes 1 to 4, all when none is named)\n");
      return 2;
    }
    chosen[n] = true;
  }
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
  // The full mixes keep some 4,096 sockets open on each side. The child inherits the raised limit
  // through fork, so it has to be set before any server starts.
  if (lim.rlim_cur < 9000) {
    std::fprintf(stderr, "http_attack_bench: needs an open-file limit of 9000, the hard limit is %llu\n",
                 static_cast<unsigned long long>(lim.rlim_cur));
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("http_attack_bench: %u cores; each mix against a server of its own\n",
              std::thread::hardware_concurrency());
  for (const Mix& mix : mixes) {
    if (!chosen[mix.number]) continue;
    // A new process for each mix, so that peak memory, the release flag and leftover connections
    // don't carry over.
    const pid_t child = StartServer();
    if (child < 0) return 1;
    mix.run();
    std::fflush(stdout);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 0;
}
