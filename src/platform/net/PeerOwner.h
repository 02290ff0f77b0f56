// Who may talk to a local server: the owner of the peer socket of a loopback
// TCP connection, and the rule that admits it.
//
// Every account of the computer can connect to 127.0.0.1, so a server that
// acts for one user must ask whose socket is at the other end. For an
// accepted IPv4 TCP connection the kernel knows the socket that matches its
// four-tuple (reversed): PeerOwner asks NETLINK_SOCK_DIAG for it (an exact
// inet_diag_req_v2 lookup, idiag_uid) and reads /proc/net/tcp when that
// fails. The peer's socket may also be an IPv6 one connected to the
// IPv4-mapped address (::ffff:127.0.0.1, as dual-stack clients connect):
// both ways then ask for it as IPv6 (AF_INET6 diagnostics, /proc/net/tcp6),
// and its owner is judged by the same rule. A socket that no process holds
// any more (closed, time-wait) has no owner to report: the lookup fails, and
// a failed lookup never admits.
//
// Use, for any local listener (the RPC server, a local web page):
//
//   // once, at start-up (log the names in `unknown`: they name no user)
//   std::vector<std::string> unknown;
//   static platform::net::PeerGate gate(
//       "web page", platform::net::PolicyForProcess(appConf.RpcUsers(), &unknown));
//   // for each accepted socket `fd` (an Asio socket's native_handle()),
//   // before reading anything from it
//   if (!gate.Admit(fd)) { close(fd); return; }
//
// Or, with the two ends at hand as sockaddr_in, gate.Admit(TcpEnds{local,
// peer}). One gate per listener: its log lines carry the listener's name.
// Admit logs each refusal itself, at most once a minute per uid (and once a
// minute for failed lookups), so the caller only closes the connection,
// without an answer. Admit may be called from any thread. The cost is one
// lookup per new connection (tens of microseconds); nothing per request.
//
// The rule (Admit(facts), a pure function): the peer is served when its
// owner is the service's own user, root, the user named by SUDO_USER when the
// service itself runs as root (a console run through sudo), or one of the
// users listed in the settings. Everyone else, and every failed lookup, is
// refused.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/base/Mutex.h"

namespace platform::net {

// The two ends of an IPv4 TCP connection as this side sees them.
struct TcpEnds {
  sockaddr_in local{};  // our end (the listening address and port)
  sockaddr_in peer{};   // the other end
};

// The ends of the connected IPv4 socket `fd`. Fails for other sockets.
Error TcpEndsOf(int fd, TcpEnds* out);

// The uid owning the socket at the other end of `ends` (the one whose own
// local end is ends.peer and whose remote end is ends.local), an IPv4
// socket or an IPv6 one on the IPv4-mapped addresses: the kernel's socket
// diagnostics first (IPv4, then IPv6), else the TCP tables (/proc/net/tcp,
// then /proc/net/tcp6).
Error PeerOwner(const TcpEnds& ends, uid_t* uid);
// The two ways, for tests. PeerOwnerByTable reads one table.
Error PeerOwnerByDiag(const TcpEnds& ends, uid_t* uid);
Error PeerOwnerByTable(const TcpEnds& ends, uid_t* uid, const std::string& table = "/proc/net/tcp");
// Finds the peer socket's owner in the text of a TCP table, /proc/net/tcp or
// /proc/net/tcp6 (an IPv6 row matches on the IPv4-mapped addresses). Lines
// that do not parse are skipped.
Error PeerOwnerInTable(const std::string& text, const TcpEnds& ends, uid_t* uid);

// Who, besides root, this process serves.
struct PeerPolicy {
  uid_t service_uid = 0;          // the process's effective uid
  std::optional<uid_t> sudo_uid;  // SUDO_USER's uid, only when the process runs as root
  std::vector<uid_t> listed;      // users named in the settings
};

// The facts about one connection.
struct AdmissionFacts {
  bool owner_found = false;  // the lookup named the peer socket's owner
  uid_t peer_uid = 0;
  const PeerPolicy* policy = nullptr;
};

enum class Admission {
  kServiceUser,   // the service's own user
  kRoot,
  kSudoUser,      // the user who started a root console run through sudo
  kListedUser,    // named in the settings
  kOtherUser,     // refused
  kOwnerUnknown,  // the lookup failed: refused
};

// The rule: whether this peer is served, and why.
Admission Admit(const AdmissionFacts& facts);
inline bool Serves(Admission a) { return a != Admission::kOtherUser && a != Admission::kOwnerUnknown; }

// Builds the policy of this process: its effective uid, SUDO_USER when it
// runs as root, and the users of `listed_names` (names or numeric uids,
// separated by commas or blanks). Names that name no user are left out and
// returned in `unknown` for the caller to log.
PeerPolicy PolicyForProcess(const std::string& listed_names, std::vector<std::string>* unknown);
// The policy for a log line: "uid 1000 (ann), root[, sudo user uid 1001 (bob)][, listed ...]".
std::string PolicyText(const PeerPolicy& policy);
// The same from given parts, for tests: `sudo_user` is SUDO_USER's value or
// empty; users are resolved through the password database.
PeerPolicy MakePolicy(uid_t service_uid, const std::string& sudo_user, const std::string& listed_names,
                      std::vector<std::string>* unknown);

// Applies the rule to accepted connections and logs refusals: one line per
// uid per `log_interval`, and one per interval for failed lookups. Safe to
// call from any thread.
class PeerGate {
 public:
  using Lookup = Error (*)(const TcpEnds&, uid_t*);
  PeerGate(std::string server_name, PeerPolicy policy, Lookup lookup = PeerOwner,
           std::chrono::milliseconds log_interval = std::chrono::minutes(1));
  PeerGate(const PeerGate&) = delete;
  PeerGate& operator=(const PeerGate&) = delete;

  // True when the connection is to be served; false (logged) when it is to
  // be closed at once without an answer.
  bool Admit(int fd);
  bool Admit(const TcpEnds& ends);

  const PeerPolicy& policy() const { return policy_; }

 private:
  // Whether a refusal of `uid` (or a failed lookup, when `uid` is empty) is
  // logged now.
  bool ShouldLog(std::optional<uid_t> uid);

  const std::string name_;
  const PeerPolicy policy_;
  const Lookup lookup_;
  const std::chrono::milliseconds interval_;

  Mutex mu_;
  // When each refused uid was last logged; bounded by kMaxLogged.
  std::map<uid_t, std::chrono::steady_clock::time_point> logged_ GUARDED_BY(mu_);
  std::optional<std::chrono::steady_clock::time_point> lookup_logged_ GUARDED_BY(mu_);
  static constexpr size_t kMaxLogged = 4096;
};

}  // namespace platform::net
