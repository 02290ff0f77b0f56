#include "platform/http/AcceptPolicy.h"

#include <cerrno>

namespace platform::http {

int ConnectionCap(int wanted, uint64_t fileLimit, int reserve) {
  if (wanted < 1) wanted = 1;
  if (fileLimit == UINT64_MAX) return wanted;
  const uint64_t keep = reserve < 0 ? 0 : static_cast<uint64_t>(reserve);
  if (fileLimit <= keep) return 1;
  const uint64_t room = fileLimit - keep;
  return room < static_cast<uint64_t>(wanted) ? static_cast<int>(room) : wanted;
}

AcceptAction DecideAcceptError(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return AcceptAction::kWait;
    case EINTR:
      return AcceptAction::kRetry;
    // The peer left before it was accepted, or a network error that Linux
    // reports on the new connection (accept(2)): only that one is lost.
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
      return AcceptAction::kLogAndGoOn;
    default:
      // EMFILE, ENFILE, ENOBUFS, ENOMEM: descriptors or memory come back as
      // connections end. Anything else may repeat at once: never spin on it.
      return AcceptAction::kLogAndPause;
  }
}

bool ErrorThrottle::ShouldLog(int err, std::chrono::steady_clock::time_point now) {
  auto it = last_.find(err);
  if (it != last_.end() && now - it->second < interval_) return false;
  last_[err] = now;
  return true;
}

}  // namespace platform::http
