/*
 * Decides whether the process at the other end of a TCP connection may be served, by finding the
 * uid that owns its socket. PeerGate::Admit gets the two ends, runs the lookup, passes the outcome
 * to the free function Admit with the stored policy, and logs a refusal if ShouldLog agrees.
 * PeerOwner tries netlink diagnostics and then the /proc tables, stopping at the first success. An
 * Error that tests false means success throughout. The policy is fixed when the gate is built; the
 * log times are the state that threads share, under the mutex.
 */
#include "platform/net/PeerOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/log/Log.h"

namespace platform::net {
namespace {

std::string EndText(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// The uid of a user name or a decimal uid; empty when it names no user.
std::optional<uid_t> ResolveUser(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_uid;
  // Ten digits are enough for a 32-bit uid. The bound below shuts out 4294967295, which is
  // (uid_t)-1 and stands for no uid in system calls.
  if (name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 10) {
    unsigned long v = std::strtoul(name.c_str(), nullptr, 10);
    if (v < 0xFFFFFFFFul) return static_cast<uid_t>(v);
  }
  return std::nullopt;
}

std::string UserName(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
  return "no such user";
}

// A socket closed by its process, or one in time-wait, reports no inode and
// no real owner (the kernel shows uid 0 for it).
constexpr uint8_t kTcpTimeWait = 6;

}  // namespace

Error TcpEndsOf(int fd, TcpEnds* out) {
  socklen_t len = sizeof out->local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&out->local), &len) != 0) {
    return Errorf("getsockname: %s", std::strerror(errno));
  }
  len = sizeof out->peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&out->peer), &len) != 0) {
    return Errorf("getpeername: %s", std::strerror(errno));
  }
  // An IPv6 address is cut to fit sockaddr_in, but its family field still arrives, so this test
  // catches it.
  if (out->local.sin_family != AF_INET || out->peer.sin_family != AF_INET) {
    return Error("not an IPv4 connection");
  }
  return Error();
}

namespace {

// The four 32-bit words of an address as socket diagnostics and the TCP
// tables hold it: an IPv4 address in the first word, or, for an IPv6
// socket, the IPv4-mapped form ::ffff:a.b.c.d.
using AddressWords = std::array<uint32_t, 4>;

AddressWords WordsOf(in_addr a, int family) {
  if (family == AF_INET) return {a.s_addr, 0, 0, 0};
  return {0, 0, htonl(0xffffu), a.s_addr};
}

// Asks socket diagnostics of `family` for the peer's socket.
Error AskDiag(const TcpEnds& ends, int family, uid_t* uid) {
  int s = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (s < 0) return Errorf("socket diagnostics: socket: %s", std::strerror(errno));
  // Bounds the wait for a reply to one second; when it runs out, recv fails and the lookup ends as
  // an error instead of holding up the calling thread.
  timeval tv{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  const AddressWords src = WordsOf(ends.peer.sin_addr, family);
  const AddressWords dst = WordsOf(ends.local.sin_addr, family);
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } msg{};
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;
  msg.nlh.nlmsg_seq = 1;
  msg.req.sdiag_family = static_cast<uint8_t>(family);
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  // The peer's socket, in its own view: its source is our peer end.
  msg.req.id.idiag_sport = ends.peer.sin_port;
  msg.req.id.idiag_dport = ends.local.sin_port;
  for (size_t i = 0; i < 4; ++i) {
    msg.req.id.idiag_src[i] = src[i];
    msg.req.id.idiag_dst[i] = dst[i];
  }
  // A cookie would name one particular socket instance; none is known here, so the match rests on
  // addresses and ports alone.
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(s, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    Error err = Errorf("socket diagnostics: send: %s", std::strerror(errno));
    ::close(s);
    return err;
  }
  alignas(nlmsghdr) char buf[8192];
  ssize_t n;
  do {
    n = ::recv(s, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  ::close(s);
  if (n < 0) return Errorf("socket diagnostics: receive: %s", std::strerror(saved));

  // The replies one after another, each within what was received.
  const size_t got = static_cast<size_t>(n);
  size_t step = 0;
  for (size_t off = 0; off + sizeof(nlmsghdr) <= got; off += step) {
    auto* h = reinterpret_cast<nlmsghdr*>(buf + off);
    // With a length of 0, step would be 0 and the loop would never end; a length above got - off
    // would lead reads past the received bytes.
    if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > got - off) break;
    step = NLMSG_ALIGN(h->nlmsg_len);
    if (h->nlmsg_type == NLMSG_ERROR) {
      const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof *e)) return Error("socket diagnostics: short error reply");
      if (e->error == -ENOENT) return Errorf("no socket %s -> %s", EndText(ends.peer).c_str(), EndText(ends.local).c_str());
      return Errorf("socket diagnostics: %s", std::strerror(-e->error));
    }
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
    const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    // The reply is compared with the whole four-tuple, so the uid of some other socket, such as a
    // listener on the same port, is not taken for the peer's.
    bool same = m->idiag_family == family && m->id.idiag_sport == ends.peer.sin_port &&
                m->id.idiag_dport == ends.local.sin_port;
    for (size_t i = 0; same && i < 4; ++i) same = m->id.idiag_src[i] == src[i] && m->id.idiag_dst[i] == dst[i];
    if (!same) continue;
    // Such a socket shows uid 0, which Admit would take for root, so it has to fail before the uid
    // is stored.
    if (m->idiag_inode == 0 || m->idiag_state == kTcpTimeWait) {
      return Errorf("socket %s is held by no process", EndText(ends.peer).c_str());
    }
    *uid = m->idiag_uid;
    return Error();
  }
  return Error("socket diagnostics: no answer for the socket");
}

// An address field of a TCP table: 8 (IPv4) or 32 (IPv6) hexadecimal
// digits, each 8 the value of one 32-bit word as the kernel prints it (the
// word in network order read as a native number), then ':' and the port in
// 4 hexadecimal digits.
bool ParseTableEnd(std::string_view f, AddressWords* addr, int* family, uint16_t* port) {
  const size_t colon = f.find(':');
  // The colon's position tells the family: 8 digits before it mean IPv4, 32 mean IPv6. In
  // 0100007F:1F90 the address is the word 0x0100007F and the port is 8080.
  if (colon != 8 && colon != 32) return false;
  if (f.size() != colon + 5) return false;
  auto hex = [](std::string_view digits, auto* out) {
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, *out, 16);
    return ec == std::errc() && ptr == end;
  };
  *addr = {0, 0, 0, 0};
  for (size_t i = 0; i * 8 < colon; ++i) {
    if (!hex(f.substr(i * 8, 8), &(*addr)[i])) return false;
  }
  *family = colon == 8 ? AF_INET : AF_INET6;
  return hex(f.substr(colon + 1, 4), port);
}

}  // namespace

Error PeerOwnerByDiag(const TcpEnds& ends, uid_t* uid) {
  Error v4 = AskDiag(ends, AF_INET, uid);
  if (!v4) return v4;
  // A dual-stack client: an IPv6 socket connected to ::ffff:127.0.0.1.
  Error v6 = AskDiag(ends, AF_INET6, uid);
  if (!v6) return v6;
  return Errorf("%s (IPv4); %s (IPv6)", v4.message().c_str(), v6.message().c_str());
}

Error PeerOwnerInTable(const std::string& text, const TcpEnds& ends, uid_t* uid) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, state, queues, timer, retransmits, owner, timeout, inode;
    // The two queue sizes share one field, as do the timer and its expiry, so ten fields reach the
    // inode; later columns are ignored.
    if (!(fields >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> owner >> timeout >> inode)) {
      continue;
    }
    AddressWords la{}, ra{};
    int lf = 0, rf = 0;
    uint16_t lp = 0, rp = 0;
    if (!ParseTableEnd(local, &la, &lf, &lp) || !ParseTableEnd(remote, &ra, &rf, &rp) || lf != rf) continue;
    // The row wanted is the peer's own, so its local end is compared with ends.peer. Addresses are
    // compared in network order, but the table prints ports as host-order values, hence ntohs.
    if (la != WordsOf(ends.peer.sin_addr, lf) || lp != ntohs(ends.peer.sin_port) ||
        ra != WordsOf(ends.local.sin_addr, rf) || rp != ntohs(ends.local.sin_port)) {
      continue;
    }
    // 06 is time-wait. The uid column of such a row does not name a holder, so the search ends in
    // an error before owner is read.
    if (inode == "0" || state == "06") {
      return Errorf("socket %s is held by no process", EndText(ends.peer).c_str());
    }
    if (owner.empty() || owner.size() > 10 || owner.find_first_not_of("0123456789") != std::string::npos) {
      return Errorf("TCP table: unreadable owner \"%s\"", owner.c_str());
    }
    unsigned long owner_uid = 0;
    const auto [ptr, ec] = std::from_chars(owner.data(), owner.data() + owner.size(), owner_uid);
    if (ec != std::errc() || owner_uid > 0xFFFFFFFEul) {
      return Errorf("TCP table: unreadable owner \"%s\"", owner.c_str());
    }
    *uid = static_cast<uid_t>(owner_uid);
    return Error();
  }
  return Errorf("no socket %s -> %s in the TCP table", EndText(ends.peer).c_str(), EndText(ends.local).c_str());
}

Error PeerOwnerByTable(const TcpEnds& ends, uid_t* uid, const std::string& table) {
  std::ifstream in(table);
  if (!in) return Errorf("read %s: %s", table.c_str(), std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return Errorf("read %s: %s", table.c_str(), std::strerror(errno));
  return PeerOwnerInTable(text.str(), ends, uid);
}

Error PeerOwner(const TcpEnds& ends, uid_t* uid) {
  Error diag = PeerOwnerByDiag(ends, uid);
  if (!diag) return diag;
  Error table = PeerOwnerByTable(ends, uid, "/proc/net/tcp");
  if (!table) return table;
  Error table6 = PeerOwnerByTable(ends, uid, "/proc/net/tcp6");
  if (!table6) return table6;
  return Errorf("%s; %s; %s", diag.message().c_str(), table.message().c_str(), table6.message().c_str());
}

// The order of the tests decides the reason reported: under a root service, a peer with uid 0 is
// kServiceUser, not kRoot. With service_uid 0 and sudo_uid 1000, peer 1000 is kSudoUser; with
// service_uid 1000 it is kServiceUser.
Admission Admit(const AdmissionFacts& facts) {
  // An unknown owner is ruled out first, since peer_uid may then still be its initial 0 and would
  // pass as root.
  if (!facts.owner_found || facts.policy == nullptr) return Admission::kOwnerUnknown;
  const PeerPolicy& p = *facts.policy;
  const uid_t uid = facts.peer_uid;
  if (uid == p.service_uid) return Admission::kServiceUser;
  if (uid == 0) return Admission::kRoot;
  if (p.service_uid == 0 && p.sudo_uid && *p.sudo_uid == uid) return Admission::kSudoUser;
  for (uid_t listed : p.listed) {
    if (listed == uid) return Admission::kListedUser;
  }
  return Admission::kOtherUser;
}

PeerPolicy MakePolicy(uid_t service_uid, const std::string& sudo_user, const std::string& listed_names,
                      std::vector<std::string>* unknown) {
  PeerPolicy policy;
  policy.service_uid = service_uid;
  // A SUDO_USER left in the environment of a service that is not root admits nobody.
  if (service_uid == 0) policy.sudo_uid = ResolveUser(sudo_user);
  std::string name;
  // Ends the current name and clears it. An empty name is no entry, so a run of separators counts
  // as one: "ann, 1001" gives ann at the comma, nothing at the blank, and 1001 from the call after
  // the loop.
  auto take = [&] {
    if (name.empty()) return;
    if (std::optional<uid_t> uid = ResolveUser(name)) {
      policy.listed.push_back(*uid);
    } else if (unknown) {
      unknown->push_back(name);
    }
    name.clear();
  };
  for (char c : listed_names) {
    if (c == ',' || c == ' ' || c == '\t') {
      take();
    } else {
      name += c;
    }
  }
  take();
  return policy;
}

std::string PolicyText(const PeerPolicy& policy) {
  auto user = [](uid_t uid) { return "uid " + std::to_string(uid) + " (" + UserName(uid) + ")"; };
  std::string out = user(policy.service_uid);
  if (policy.service_uid != 0) out += ", root";
  if (policy.sudo_uid) out += ", sudo user " + user(*policy.sudo_uid);
  for (uid_t uid : policy.listed) out += ", listed " + user(uid);
  return out;
}

PeerPolicy PolicyForProcess(const std::string& listed_names, std::vector<std::string>* unknown) {
  const char* sudo = std::getenv("SUDO_USER");
  return MakePolicy(::geteuid(), sudo ? sudo : "", listed_names, unknown);
}

PeerGate::PeerGate(std::string server_name, PeerPolicy policy, Lookup lookup, std::chrono::milliseconds log_interval)
    : name_(std::move(server_name)), policy_(std::move(policy)), lookup_(lookup), interval_(log_interval) {}

bool PeerGate::Admit(int fd) {
  TcpEnds ends;
  if (Error err = TcpEndsOf(fd, &ends)) {
    if (ShouldLog(std::nullopt)) {
      LOG_WARNINGF("%s: refused a connection: its owner cannot be found: %s (logged at most once a minute)",
                   name_.c_str(), err.message().c_str());
    }
    return false;
  }
  return Admit(ends);
}

bool PeerGate::Admit(const TcpEnds& ends) {
  uid_t uid = 0;
  // The lookup runs without the mutex, so slow lookups on several threads do not wait for each
  // other.
  Error err = lookup_(ends, &uid);
  AdmissionFacts facts{!err, uid, &policy_};
  Admission a = platform::net::Admit(facts);
  if (Serves(a)) return true;
  if (a == Admission::kOwnerUnknown) {
    if (ShouldLog(std::nullopt)) {
      LOG_WARNINGF("%s: refused a connection from %s: its owner cannot be found: %s (logged at most once a minute)",
                   name_.c_str(), EndText(ends.peer).c_str(), err.message().c_str());
    }
  } else if (ShouldLog(uid)) {
    LOG_WARNINGF("%s: refused a connection from uid %u (%s): not a user this service serves "
                 "(this uid is logged at most once a minute)",
                 name_.c_str(), static_cast<unsigned>(uid), UserName(uid).c_str());
  }
  return false;
}

// An empty uid uses the single lookup_logged_ time, other uids their entry in logged_. A time is
// stored only when the answer is true, so refusals in between do not extend the silence: with an
// interval of 60 s and a line at 0 s, refusals at 30 s and 59 s are silent and one at 61 s is
// logged.
bool PeerGate::ShouldLog(std::optional<uid_t> uid) {
  const auto now = std::chrono::steady_clock::now();
  MutexLock lock(mu_);
  if (!uid) {
    if (lookup_logged_ && now - *lookup_logged_ < interval_) return false;
    lookup_logged_ = now;
    return true;
  }
  auto it = logged_.find(*uid);
  if (it != logged_.end()) {
    if (now - it->second < interval_) return false;
    it->second = now;
    return true;
  }
  // Before a new uid joins a full map, entries whose interval has passed are dropped; losing them
  // changes nothing, as they would allow a line anyway. If none can go, the refusal stands but is
  // not logged.
  if (logged_.size() >= kMaxLogged) {
    for (auto i = logged_.begin(); i != logged_.end();) {
      i = now - i->second >= interval_ ? logged_.erase(i) : std::next(i);
    }
    if (logged_.size() >= kMaxLogged) return false;
  }
  logged_[*uid] = now;
  return true;
}

}  // namespace platform::net
