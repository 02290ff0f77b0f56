#include "broadcast/SelfInfoBroadcast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"

namespace {

using broadcast::BroadcastEnv;
using broadcast::SelfInfoBroadcast;

struct Datagram {
  std::string source, destination;
  int port;
  std::string payload;
  bool operator==(const Datagram&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Datagram& d) {
  return os << d.source << " -> " << d.destination << ":" << d.port << " " << d.payload;
}

// A network that hands out one address list per pass and records every
// datagram; chosen socket openings or sends fail.
class FakeNet {
 public:
  std::vector<std::vector<std::string>> passes;  // the address list of each pass, in order
  std::vector<int> failOpen;                     // opening numbers (from 1) that fail
  std::vector<int> failSend;                     // send numbers (from 1) that fail

  BroadcastEnv Env() {
    BroadcastEnv env;
    env.selfIPs = [this] {
      std::lock_guard<std::mutex> lock(mu);
      return pass < passes.size() ? passes[pass] : std::vector<std::string>{};
    };
    env.openSocket = [this](std::unique_ptr<platform::net::DatagramSocket>* out) {
      std::lock_guard<std::mutex> lock(mu);
      ++opens;
      if (Contains(failOpen, opens)) return Error("udp socket: Too many open files");
      *out = std::make_unique<Socket>(this);
      return Error();
    };
    env.pause = [this] {
      std::lock_guard<std::mutex> lock(mu);
      pauses.push_back(sent.size());
      return ++pass < passes.size();
    };
    return env;
  }

  std::mutex mu;  // guards everything below
  size_t pass = 0;
  int opens = 0;
  int sends = 0;
  std::vector<Datagram> sent;
  std::vector<size_t> pauses;  // datagrams sent before each pause

 private:
  static bool Contains(const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); }

  class Socket : public platform::net::DatagramSocket {
   public:
    explicit Socket(FakeNet* net) : net_(net) {}
    Error SendFrom(const std::string& source, const std::string& destination, int port,
                   std::string_view payload) override {
      std::lock_guard<std::mutex> lock(net_->mu);
      ++net_->sends;
      if (Contains(net_->failSend, net_->sends)) return Error("send from " + source + ": Network is unreachable");
      net_->sent.push_back({source, destination, port, std::string(payload)});
      return Error();
    }

   private:
    FakeNet* net_;
  };
};

SelfInfoBroadcast Record() {
  SelfInfoBroadcast info;
  info.InitValue("1.0.3.20180404", "DAB756E49656E69746E65476C", "62345");
  return info;
}

Datagram Announce(const std::string& address, const std::string& destination) {
  return {address, destination, 62345,
          "VELMORA,1.0.3.20180404,DAB756E49656E69746E65476C," + address + ",62345"};
}

TEST(BroadcastAddrTest, LastPartBecomes255) {
  struct Case {
    std::string address, expected;
  } cases[] = {
      {"10.77.0.1", "10.77.0.255"},     {"192.168.1.20", "192.168.1.255"},
      {"10.78.0.1", "10.78.0.255"},     {"10.78.5.9", "10.78.5.255"},  // a /16: still its .255
      {"10.0.0.255", "10.0.0.255"},     {"1.", "1.255"},
      {"", ""},                         {"nodots", ""},
      {".5", ""},                       {".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(broadcast::getBroadcastIPAddr(c.address), c.expected) << c.address;
}

// Every address of a pass gets its own datagram, in list order, naming it and
// sent from it to its .255; an address without a destination gets no socket.
// The pause follows every pass, the empty one too, and the next pass takes
// the addresses afresh.
TEST(BroadcastLoopTest, OneDatagramPerAddressEachPass) {
  FakeNet net;
  net.passes = {{}, {"10.77.0.1", ".5", "10.78.0.1"}, {"10.77.0.1"}};
  broadcast::broadcastLoop(Record(), net.Env());
  EXPECT_EQ(net.sent, (std::vector<Datagram>{Announce("10.77.0.1", "10.77.0.255"),
                                             Announce("10.78.0.1", "10.78.0.255"),
                                             Announce("10.77.0.1", "10.77.0.255")}));
  EXPECT_EQ(net.opens, 3);
  EXPECT_EQ(net.pauses, (std::vector<size_t>{0, 2, 3}));
}

// A socket that cannot be opened or a datagram that cannot be sent costs one
// error line and only that address.
TEST(BroadcastLoopTest, FailuresAreLoggedAndTheOthersStillSent) {
  testutil::LogCapture log;
  FakeNet net;
  net.passes = {{"10.0.0.1", "10.0.1.1", "10.0.2.1", "10.0.3.1"}};
  net.failOpen = {1};  // 10.0.0.1
  net.failSend = {2};  // 10.0.2.1 (the second socket that opened)
  broadcast::broadcastLoop(Record(), net.Env());
  EXPECT_EQ(net.sent, (std::vector<Datagram>{Announce("10.0.1.1", "10.0.1.255"), Announce("10.0.3.1", "10.0.3.255")}));
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"udp socket: Too many open files",
                                      "send from 10.0.2.1: Network is unreachable"}));
}

// A fault that escapes a pass is caught on the thread and logged.
TEST(BroadcastLoopTest, EscapingFaultIsCaughtAndLogged) {
  testutil::LogCapture log;
  FakeNet net;  // one pass: the pause after it ends the loop
  BroadcastEnv env = net.Env();
  env.selfIPs = []() -> std::vector<std::string> { throw std::runtime_error("no interface list"); };
  broadcast::broadcastLoop(Record(), env);
  EXPECT_TRUE(log.Has(vlog::Level::ERROR, "broadcastLoop: std::runtime_error: no interface list"));
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 1u);  // the stack dump
}

// A fault in one pass ends that pass only: it is logged with the stack dump,
// the pause follows as after any pass, and the next pass announces again.
TEST(BroadcastLoopTest, FaultInOnePassIsLoggedAndTheNextPassRuns) {
  testutil::LogCapture log;
  FakeNet net;
  net.passes = {{"10.77.0.1"}, {"10.77.0.1"}, {"10.77.0.1"}};
  BroadcastEnv env = net.Env();
  auto list = env.selfIPs;
  env.selfIPs = [&net, list] {
    {
      std::lock_guard<std::mutex> lock(net.mu);
      if (net.pass == 1) throw std::runtime_error("no interface list");
    }
    return list();
  };
  broadcast::broadcastLoop(Record(), env);
  EXPECT_EQ(net.sent, (std::vector<Datagram>{Announce("10.77.0.1", "10.77.0.255"),
                                             Announce("10.77.0.1", "10.77.0.255")}));
  EXPECT_EQ(net.pauses, (std::vector<size_t>{1, 1, 2}));
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            std::vector<std::string>{"broadcastLoop: std::runtime_error: no interface list"});
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 1u);
}

// The same fault in every pass for 150 passes a second apart (a clock that
// the pause steps): every pass is tried, the stack dump is written once and
// the fault one line a minute.
TEST(BroadcastLoopTest, RepeatingFaultDumpsOnceThenOneLineAMinute) {
  testutil::LogCapture log;
  FakeNet net;
  net.passes.assign(150, {"10.77.0.1"});
  BroadcastEnv env = net.Env();
  int tries = 0;
  env.selfIPs = [&tries]() -> std::vector<std::string> {
    ++tries;
    throw std::runtime_error("no interface list");
  };
  std::chrono::steady_clock::time_point now{};
  auto pause = env.pause;
  env.pause = [&now, pause] {
    now += std::chrono::seconds(1);
    return pause();
  };
  env.now = [&now] { return now; };
  broadcast::broadcastLoop(Record(), env);
  EXPECT_EQ(tries, 150);
  EXPECT_EQ(net.pauses.size(), 150u);
  const std::string line = "broadcastLoop: std::runtime_error: no interface list";
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{line, line + " (59 more since the last record)",
                                      line + " (59 more since the last record)"}));
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 1u);
}

// Broadcast returns while its thread is still at work, and the thread keeps
// its own copy of the record.
TEST(BroadcastTest, RunsOnAThreadOfItsOwnWithACopy) {
  FakeNet net;
  net.passes = {{"10.77.0.1"}};
  BroadcastEnv env = net.Env();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> ranOn;
  auto list = env.selfIPs;
  env.selfIPs = [&, list] {
    released.wait();
    return list();
  };
  auto pause = env.pause;
  env.pause = [&, pause] {
    bool more = pause();
    ranOn.set_value(std::this_thread::get_id());
    return more;
  };
  {
    SelfInfoBroadcast info = Record();
    ASSERT_FALSE(info.Broadcast(env));
    info.serverUUID = "CHANGED";
  }
  release.set_value();
  std::future<std::thread::id> done = ranOn.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(done.get(), std::this_thread::get_id());
  std::lock_guard<std::mutex> lock(net.mu);
  EXPECT_EQ(net.sent, (std::vector<Datagram>{Announce("10.77.0.1", "10.77.0.255")}));
}

}  // namespace
