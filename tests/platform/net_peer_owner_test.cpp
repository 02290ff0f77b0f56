// The owner of a loopback connection's peer socket, and who is admitted.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/PeerOwner.h"
#include "support/LogCapture.h"

using namespace platform::net;

namespace {

// The usual Linux uid of the user "nobody". The policy and log tests below also look that name up,
// so they need a user database that maps it to this number.
constexpr uid_t kNobody = 65534;

// A listener on an ephemeral loopback port.
class Listener {
 public:
  // Port 0 lets the kernel choose, and getsockname reads the choice into addr_ for the connecting
  // side. The backlog lets a connect complete before Accept is called, which the tests rely on
  // when they do both on one thread.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr_;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len);
  }
  ~Listener() { ::close(fd_); }
  const sockaddr_in& addr() const { return addr_; }
  // Blocks until a connection is queued. The caller owns the returned descriptor and closes it.
  int Accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  sockaddr_in addr_{};
};

// `a` as an IPv6 socket sees it: the IPv4-mapped address ::ffff:a.b.c.d.
sockaddr_in6 Mapped(const sockaddr_in& a) {
  sockaddr_in6 m{};
  m.sin6_family = AF_INET6;
  // Already in network byte order, so it is copied without htons.
  m.sin6_port = a.sin_port;
  m.sin6_addr.s6_addr[10] = 0xff;
  m.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&m.sin6_addr.s6_addr[12], &a.sin_addr, 4);
  return m;
}

// A connection to `a` from an IPv4 socket, or from an IPv6 (dual-stack)
// socket to the mapped address.
int ConnectTo(const sockaddr_in& a, bool v6 = false) {
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in6 m = Mapped(a);
  const int rc = v6 ? ::connect(fd, reinterpret_cast<const sockaddr*>(&m), sizeof m)
                    : ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  // This also covers a failed socket call: with fd at -1 connect fails too, and the caller sees -1
  // either way. On success the caller owns the descriptor.
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A child process that drops to `uid`, connects to `to` and holds the
// connection until the parent closes its end of `hold`.
class ChildPeer {
 public:
  // Returns once the child has connected or has given up, so connected() is settled by then. The
  // mapped address is worked out before the fork, which keeps the child's part down to plain
  // system calls.
  ChildPeer(uid_t uid, const sockaddr_in& to, bool v6 = false) {
    const sockaddr_in6 to6 = Mapped(to);
    // ready carries one byte from child to parent after the connect. hold carries no data: its
    // closing is the signal for the child to exit.
    int ready[2], hold[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(hold), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      ::close(ready[0]);
      ::close(hold[1]);
      // The group goes first, because after setuid to an ordinary user the process may no longer
      // change its group. The socket is created after both calls, so the kernel records it under
      // the new uid.
      if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
      int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
      const int rc = v6 ? ::connect(fd, reinterpret_cast<const sockaddr*>(&to6), sizeof to6)
                        : ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      if (fd < 0 || rc != 0) ::_exit(3);
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(4);
      (void)::read(hold[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char c = 0;
    // If the child exits before writing, read returns 0 and connected_ is false. That works
    // because the parent has closed its own copy of the write end; with it open, this read would
    // wait for ever.
    connected_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  // Closing hold_ must come before waitpid: the child sits in its read until the pipe's last write
  // end is gone, so waiting first would deadlock. The child closed its own copy of that end for
  // the same reason. waitpid then reaps it, leaving no zombie.
  ~ChildPeer() {
    ::close(hold_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool connected() const { return connected_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool connected_ = false;
};

sockaddr_in End(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

// Checks the decision alone, with no sockets. A failed lookup outweighs the uid, so uid 0 or 1000
// with found false gives kOwnerUnknown. A match with the service's own uid outweighs root: peer 0
// is kServiceUser for a root service but kRoot for one running as 1000.
TEST(PeerAdmitTest, Table) {
  PeerPolicy user{1000, std::nullopt, {}};
  PeerPolicy rootSudo{0, 1000, {}};
  PeerPolicy userWithSudo{1000, 1001, {}};  // SUDO_USER counts only for a root service
  PeerPolicy listed{1000, std::nullopt, {1002, 1003}};
  struct Case {
    const char* what;
    const PeerPolicy* policy;
    bool found;
    uid_t peer;
    Admission want;
  } cases[] = {
      {"own user", &user, true, 1000, Admission::kServiceUser},
      {"root", &user, true, 0, Admission::kRoot},
      {"another user", &user, true, 1001, Admission::kOtherUser},
      {"nobody", &user, true, kNobody, Admission::kOtherUser},
      {"lookup failed, even with uid 1000", &user, false, 1000, Admission::kOwnerUnknown},
      {"lookup failed, uid 0", &user, false, 0, Admission::kOwnerUnknown},
      {"root service, root peer", &rootSudo, true, 0, Admission::kServiceUser},
      {"root service, sudo user", &rootSudo, true, 1000, Admission::kSudoUser},
      {"root service, other user", &rootSudo, true, 1001, Admission::kOtherUser},
      {"user service, SUDO_USER ignored", &userWithSudo, true, 1001, Admission::kOtherUser},
      {"listed user", &listed, true, 1003, Admission::kListedUser},
      {"unlisted user", &listed, true, 1004, Admission::kOtherUser},
      {"no policy", nullptr, true, 1000, Admission::kOwnerUnknown},
  };
  for (const Case& c : cases) {
    AdmissionFacts f{c.found, c.peer, c.policy};
    Admission got = Admit(f);
    EXPECT_EQ(got, c.want) << c.what;
    // Two of the results mean refusal, kOtherUser and kOwnerUnknown; for the other results in the
    // table Serves has to be true.
    EXPECT_EQ(Serves(got), c.want != Admission::kOtherUser && c.want != Admission::kOwnerUnknown) << c.what;
  }
}

// Commas, blanks and tabs separate listed users, and empty items between them are dropped:
// "nobody, 1005\troot,," gives 65534, 1005 and 0, in that order. 99999999999 does not fit a 32-bit
// uid and is reported as unknown, not cut down to some other user's number. An unknown sudo name
// leaves sudo_uid empty and is not added to the unknown list.
TEST(PeerAdmitTest, PolicyNamesUsersByNameOrNumber) {
  struct Case {
    uid_t service;
    const char* sudo;
    const char* listed;
    std::optional<uid_t> want_sudo;
    std::vector<uid_t> want_listed;
    std::vector<std::string> want_unknown;
  } cases[] = {
      {1000, "", "", std::nullopt, {}, {}},
      {0, "nobody", "", kNobody, {}, {}},
      {0, "no-such-user-here", "", std::nullopt, {}, {}},
      {1000, "nobody", "", std::nullopt, {}, {}},  // only a root service takes SUDO_USER
      {1000, "", "nobody, 1005\troot,,", std::nullopt, {kNobody, 1005, 0}, {}},
      {1000, "", "no-such-user-here 1006", std::nullopt, {1006}, {"no-such-user-here"}},
      {1000, "", "99999999999", std::nullopt, {}, {"99999999999"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> unknown;
    PeerPolicy p = MakePolicy(c.service, c.sudo, c.listed, &unknown);
    EXPECT_EQ(p.service_uid, c.service) << c.listed;
    EXPECT_EQ(p.sudo_uid, c.want_sudo) << c.sudo;
    EXPECT_EQ(p.listed, c.want_listed) << c.listed;
    EXPECT_EQ(unknown, c.want_unknown) << c.listed;
  }
}

// On loopback both ends of a connection are rows of the same table, mirrored. The peer's row has
// the peer's address in the local column and ours in the remote one; taking the mirrored row would
// name our own user as the owner.
TEST(PeerOwnerTest, TableTextFindsThePeersOwnSocket) {
  // 127.0.0.1:19090 is ours; the peer is 127.0.0.1:40000 (0x9C40).
  TcpEnds ends{End("127.0.0.1", 19090), End("127.0.0.1", 40000)};
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  auto row = [](const char* local, const char* remote, const char* st, const char* uid, const char* inode) {
    return std::string("   0: ") + local + " " + remote + " " + st +
           " 00000000:00000000 00:00000000 00000000 " + uid + " 0 " + inode + " 1 0000000000000000 20 4 0 10 -1\n";
  };
  struct Case {
    const char* what;
    std::string rows;
    bool found;
    uid_t uid;
  } cases[] = {
      {"the peer's socket", row("0100007F:9C40", "0100007F:4A92", "01", "1000", "4242"), true, 1000},
      {"our own end is not the peer",
       row("0100007F:4A92", "0100007F:9C40", "01", "0", "4243") +
           row("0100007F:9C40", "0100007F:4A92", "01", "1001", "4244"),
       true, 1001},
      {"only our own end", row("0100007F:4A92", "0100007F:9C40", "01", "0", "4243"), false, 0},
      {"closed by its process", row("0100007F:9C40", "0100007F:4A92", "04", "0", "0"), false, 0},
      {"time-wait", row("0100007F:9C40", "0100007F:4A92", "06", "0", "0"), false, 0},
      {"other address", row("0200007F:9C40", "0100007F:4A92", "01", "1000", "4242"), false, 0},
      {"other port", row("0100007F:9C41", "0100007F:4A92", "01", "1000", "4242"), false, 0},
      {"malformed owner", row("0100007F:9C40", "0100007F:4A92", "01", "x1", "4242"), false, 0},
      {"malformed lines", "garbage\n   1: 0100007F 0100007F:4A92\n", false, 0},
  };
  for (const Case& c : cases) {
    // A value that no row contains, so a lookup that reports success without writing the uid fails
    // the comparison.
    uid_t uid = 7777;
    Error err = PeerOwnerInTable(header + c.rows, ends, &uid);
    EXPECT_EQ(!err, c.found) << c.what << ": " << err.message();
    if (c.found) {
      EXPECT_EQ(uid, c.uid) << c.what;
    }
  }
}

// Every line of a TCP table, well-formed or not, against the peer's own
// row: lines that do not parse are skipped (and read nothing beyond their
// own text), IPv6 rows match on the IPv4-mapped addresses only.
TEST(PeerOwnerTest, TableLinesWellFormedAndMalformed) {
  TcpEnds ends{End("127.0.0.1", 19090), End("127.0.0.1", 40000)};
  const std::string header = "  sl  local_address rem_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n";
  // The state is fixed at 01 and the uid and inode have good defaults, so a case built with this
  // helper is wrong just in the field it changes.
  auto row = [](const std::string& local, const std::string& remote, const char* uid = "1000",
                const char* inode = "4242") {
    return "   0: " + local + " " + remote + " 01 00000000:00000000 00:00000000 00000000 " + uid + " 0 " + inode +
           " 1 0000000000000000 20 4 0 10 -1\n";
  };
  const std::string peer4 = "0100007F:9C40", ours4 = "0100007F:4A92";
  // An IPv6 address is printed as four 32-bit words, each with its bytes reversed on a
  // little-endian machine. The mark 00 00 ff ff therefore reads FFFF0000, followed by 0100007F for
  // 127.0.0.1. The case with 0000FFFF in that place has its ff bytes in the wrong position and
  // must not match.
  const std::string peer6 = "0000000000000000FFFF00000100007F:9C40", ours6 = "0000000000000000FFFF00000100007F:4A92";
  // The difference matters once the peer's own row has been recognised. Going on past a bad owner
  // there would let a later row answer for the socket.
  enum Outcome {
    kFound,    // the peer's row: uid 1000
    kSkipped,  // names no socket: a good row after it is found
    kRefused,  // the peer's row, but it names no owner: the lookup fails there
  };
  // Several bad rows have the right numeric value and are wrong in form alone: 100007F and
  // 00100007F equal 0100007F, and port 09C40 equals 9C40. A parser that compared values without
  // checking the digit count would accept them. The owner 4294967296 is 2 to the power 32, which
  // would wrap to uid 0, root, if it were cut to 32 bits, and 10a0 would pass as 10 if the rest
  // were ignored.
  struct Case {
    const char* what;
    std::string line;
    Outcome outcome;
  } cases[] = {
      {"IPv4 row", row(peer4, ours4), kFound},
      {"IPv6 row on mapped addresses", row(peer6, ours6), kFound},
      {"IPv6 row, lower-case digits", row("0000000000000000ffff00000100007f:9c40", "0000000000000000ffff00000100007f:4a92"), kFound},
      {"IPv6 row, not mapped (::1)", row("00000000000000000000000001000000:9C40", "00000000000000000000000001000000:4A92"), kSkipped},
      {"IPv6 row, the mark missing", row("00000000000000000000FFFF0100007F:9C40", ours6), kSkipped},
      {"one end IPv4, the other IPv6", row(peer4, ours6), kSkipped},
      {"address one digit short", row("100007F:9C40", ours4), kSkipped},
      {"address one digit long", row("00100007F:9C40", ours4), kSkipped},
      {"IPv6 address one digit short", row("000000000000000FFFF00000100007F:9C40", ours6), kSkipped},
      {"port of 5 digits", row("0100007F:09C40", ours4), kSkipped},
      {"port of 3 digits", row("0100007F:C40", ours4), kSkipped},
      {"not hexadecimal", row("0100007G:9C40", ours4), kSkipped},
      {"sign in the address", row("+100007F:9C40", ours4), kSkipped},
      {"minus in the port", row("0100007F:-C40", ours4), kSkipped},
      {"blank in the address", "   0: 0100 007F:9C40 0100007F:4A92 01 0:0 0:0 0 1000 0 4242\n", kSkipped},
      {"no colon", row("0100007F09C40", ours4), kSkipped},
      {"colon at the end", row("0100007F9C40:", ours4), kSkipped},
      {"too few fields", "   0: 0100007F:9C40 0100007F:4A92 01 00000000:00000000 00:00000000 00000000 1000\n", kSkipped},
      {"empty line", "\n", kSkipped},
      {"only blanks", "      \n", kSkipped},
      {"owner too large", row(peer4, ours4, "4294967296"), kRefused},
      {"owner not a number", row(peer4, ours4, "10a0"), kRefused},
      {"owner negative", row(peer4, ours4, "-1000"), kRefused},
      {"no inode", row(peer4, ours4, "1000", "0"), kRefused},
      {"binary bytes", std::string("   0: \x01\xff\x7f:9C40 ") + ours4 + " 01 0 0 0 1000 0 4242\n", kSkipped},
  };
  // Uid 1234 differs from the 1000 in the cases' own rows, so the result shows which row answered.
  const std::string good = row(peer4, ours4, "1234");
  for (const Case& c : cases) {
    uid_t uid = 7777;
    Error err = PeerOwnerInTable(header + c.line, ends, &uid);
    // Alone in the table, a skipped line and a refused one both end in an error. The second lookup
    // below, with the good row appended, tells them apart.
    EXPECT_EQ(!err, c.outcome == kFound) << c.what << ": " << err.message();
    if (c.outcome == kFound) {
      EXPECT_EQ(uid, 1000u) << c.what;
      continue;
    }
    uid = 7777;
    err = PeerOwnerInTable(header + c.line + good, ends, &uid);
    EXPECT_EQ(!err, c.outcome == kSkipped) << c.what << ": " << err.message();
    if (c.outcome == kSkipped) {
      EXPECT_EQ(uid, 1234u) << c.what;
    }
  }
  // A table cut short in the middle of its last line.
  uid_t uid = 7777;
  // Twenty characters keep the row number, the peer's address and one blank, so the local column
  // matches but the remote address and the owner are gone.
  EXPECT_TRUE(PeerOwnerInTable(header + good.substr(0, 20), ends, &uid));
  EXPECT_TRUE(PeerOwnerInTable("", ends, &uid));
}

// A dual-stack client: an IPv6 socket connected to ::ffff:127.0.0.1. Both
// lookups name its owner, and the gate applies the same rule to it.
TEST(PeerOwnerTest, IPv6SocketsOnMappedAddressesAreFoundBothWays) {
  // The first part connects from this process and runs under any user; the second needs root to
  // connect as another user. Where IPv6 sockets are missing, the skip ends the whole test, not
  // just the first block.
  Listener listener;
  using Way = Error (*)(const TcpEnds&, uid_t*);
  // The lookups share one signature so that a loop can run them over the same ends. The lambda is
  // there to fix the table path, and having no captures it converts to a plain function pointer.
  const std::pair<const char*, Way> ways[] = {
      {"diag", PeerOwnerByDiag},
      {"table6", [](const TcpEnds& e, uid_t* u) { return PeerOwnerByTable(e, u, "/proc/net/tcp6"); }},
      {"either", PeerOwner},
  };
  // A failed ASSERT in here returns from the lambda, not from the test, so the caller goes on with
  // its next check.
  auto expectOwner = [&](int served, uid_t want) {
    TcpEnds ends;
    ASSERT_FALSE(TcpEndsOf(served, &ends));
    for (auto [name, way] : ways) {
      uid_t uid = 7777;
      Error err = way(ends, &uid);
      ASSERT_FALSE(err) << name << ": " << err.message();
      EXPECT_EQ(uid, want) << name;
    }
    // Not an IPv4 socket: the IPv4 table does not list it.
    uid_t uid = 7777;
    EXPECT_TRUE(PeerOwnerByTable(ends, &uid, "/proc/net/tcp"));
  };
  {
    int client = ConnectTo(listener.addr(), /*v6=*/true);
    if (client < 0) GTEST_SKIP() << "no IPv6 sockets here";
    int served = listener.Accept();
    ASSERT_GE(served, 0);
    expectOwner(served, ::geteuid());
    // The policy names this process's own uid and the gate uses its real lookup, so admission
    // depends on finding the IPv6 client's owner.
    PeerGate gate("rpc server", PeerPolicy{::geteuid(), std::nullopt, {}});
    EXPECT_TRUE(gate.Admit(served));
    TcpEnds ends;
    // The ends are saved before the client closes, and served stays open during the lookups. What
    // is asked about is thus a connection whose far side has lost its process, and the lookups
    // must fail for it instead of giving some uid.
    ASSERT_FALSE(TcpEndsOf(served, &ends));
    ::close(client);
    for (auto [name, way] : ways) {
      uid_t uid = 7777;
      EXPECT_TRUE(way(ends, &uid)) << name << " found uid " << uid;
    }
    ::close(served);
  }
  // ChildPeer has to change its uid, which an ordinary user may not do. The checks above have
  // already run by this point.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ChildPeer child(kNobody, listener.addr(), /*v6=*/true);
  ASSERT_TRUE(child.connected());
  // The earlier connection has been accepted already, so the next one in the queue is the child's.
  int served = listener.Accept();
  ASSERT_GE(served, 0);
  expectOwner(served, kNobody);
  testutil::LogCapture logs;
  // The service is root here with no sudo or listed users, so kNobody matches no rule and is
  // refused because its owner was found, not because the lookup failed.
  PeerGate gate("rpc server", PeerPolicy{0, std::nullopt, {}});
  EXPECT_FALSE(gate.Admit(served)) << "another user on a dual-stack socket is refused";
  ::close(served);
}

TEST(PeerOwnerTest, BothLookupsNameTheConnectingUser) {
  Listener listener;
  using Way = Error (*)(const TcpEnds&, uid_t*);
  // Called with two arguments, PeerOwnerByTable uses its default table, which has to list IPv4
  // sockets for this test to pass.
  const std::pair<const char*, Way> ways[] = {
      {"diag", PeerOwnerByDiag},
      {"table", [](const TcpEnds& e, uid_t* u) { return PeerOwnerByTable(e, u); }},
      {"either", PeerOwner},
  };
  // Every way names `want` as the owner of the peer of `served`.
  auto expectOwner = [&](int served, uid_t want) {
    TcpEnds ends;
    ASSERT_FALSE(TcpEndsOf(served, &ends));
    for (auto [name, way] : ways) {
      uid_t uid = 7777;
      Error err = way(ends, &uid);
      ASSERT_FALSE(err) << name << ": " << err.message();
      EXPECT_EQ(uid, want) << name;
    }
  };
  // This process's own connection.
  {
    // A plain IPv4 client in the same process, so the expected owner is our effective uid. The
    // connect completes through the listen backlog before Accept runs.
    int client = ConnectTo(listener.addr());
    ASSERT_GE(client, 0);
    int served = listener.Accept();
    ASSERT_GE(served, 0);
    expectOwner(served, ::geteuid());
    // Once the peer's process has closed its socket, nobody owns it.
    TcpEnds ends;
    ASSERT_FALSE(TcpEndsOf(served, &ends));
    ::close(client);
    for (auto [name, way] : ways) {
      uid_t uid = 7777;
      EXPECT_TRUE(way(ends, &uid)) << name << " found uid " << uid;
    }
    ::close(served);
  }
  // Another user's connection.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ChildPeer child(kNobody, listener.addr());
  ASSERT_TRUE(child.connected());
  int served = listener.Accept();
  ASSERT_GE(served, 0);
  expectOwner(served, kNobody);
  ::close(served);
}

namespace {
// FakeLookup ignores the ends it is given and answers from these two globals, so a test sets them
// before calling Admit. They keep their values between tests.
uid_t g_fake_uid = 0;
bool g_fake_fails = false;
Error FakeLookup(const TcpEnds&, uid_t* uid) {
  // A failure leaves *uid untouched, so the gate has no owner to judge.
  if (g_fake_fails) return Error("no such socket");
  *uid = g_fake_uid;
  return Error();
}
}  // namespace

// Thirteen refusals must give three warnings: five for uid 65534, five for uid 1001 and three
// failed lookups, one line per group. The two uids alternate, so a gate that remembered just the
// last refused uid would log all ten. The loops have to finish within the 300 ms interval, or a
// group could be logged twice.
TEST(PeerGateTest, RefusalsAreLoggedOncePerUidPerInterval) {
  testutil::LogCapture logs;
  PeerGate gate("rpc server", PeerPolicy{1000, std::nullopt, {}}, FakeLookup, std::chrono::milliseconds(300));
  TcpEnds ends{End("127.0.0.1", 19090), End("127.0.0.1", 40000)};
  g_fake_fails = false;
  g_fake_uid = 1000;
  // The service's own uid is admitted and must add no warning, or the count of three below would
  // be off.
  EXPECT_TRUE(gate.Admit(ends));
  for (int i = 0; i < 5; ++i) {
    g_fake_uid = kNobody;
    EXPECT_FALSE(gate.Admit(ends));
    g_fake_uid = 1001;
    EXPECT_FALSE(gate.Admit(ends));
  }
  g_fake_fails = true;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(gate.Admit(ends));
  std::vector<std::string> lines = logs.Messages(vlog::Level::WARNING);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("rpc server: refused a connection from uid 65534 (nobody)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("uid 1001"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("from 127.0.0.1:40000: its owner cannot be found: no such socket"), std::string::npos)
      << lines[2];

  // After the interval each is logged again, once.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  // Clearing the earlier lines makes the last count cover the new interval alone. The sleep of 350
  // ms exceeds the 300 ms limit, so the first refusal is logged and the second is held back.
  logs.Clear();
  g_fake_fails = false;
  g_fake_uid = kNobody;
  EXPECT_FALSE(gate.Admit(ends));
  EXPECT_FALSE(gate.Admit(ends));
  EXPECT_EQ(logs.Messages(vlog::Level::WARNING).size(), 1u);
}

// The policy would admit this process's own uid, so the refusals come from there being no peer to
// look up: one descriptor is an unconnected socket, the other is not a descriptor at all. Neither
// yields a uid, and the two refusals share one warning.
TEST(PeerGateTest, AnUnconnectedSocketIsRefused) {
  testutil::LogCapture logs;
  PeerGate gate("web page", PeerPolicy{::geteuid(), std::nullopt, {}});
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_FALSE(gate.Admit(fd));
  EXPECT_FALSE(gate.Admit(-1));
  ::close(fd);
  EXPECT_EQ(logs.Messages(vlog::Level::WARNING).size(), 1u);
}
