// The server's decisions about accepting: how many connections the open-file
// limit allows, what to do after a failed accept, and how often to log one.
// Pure functions and a small throttle, tested as tables.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>

namespace platform::http {

// The connection cap: `wanted`, lowered so that `reserve` descriptors of the
// soft open-file limit stay free for the rest of the process (catalogue,
// partial files, logs, tools); at least 1. UINT64_MAX means no limit.
int ConnectionCap(int wanted, uint64_t fileLimit, int reserve);

enum class AcceptAction {
  kWait,          // nothing to accept now: wait until the listening socket is ready
  kRetry,         // interrupted: accept again at once
  kLogAndGoOn,    // one connection failed: log, then accept the next at once
  kLogAndPause,   // out of descriptors or memory, or an error not known to pass: log, pause, go on
};

// What follows a failed accept with this errno.
AcceptAction DecideAcceptError(int err);

// Says whether an error is to be logged: each error number at most once per
// `interval`. Not thread-safe: the accepting thread alone uses it.
class ErrorThrottle {
 public:
  explicit ErrorThrottle(std::chrono::milliseconds interval) : interval_(interval) {}
  bool ShouldLog(int err, std::chrono::steady_clock::time_point now);

 private:
  const std::chrono::milliseconds interval_;
  std::map<int, std::chrono::steady_clock::time_point> last_;
};

}  // namespace platform::http
