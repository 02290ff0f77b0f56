#include "platform/process/FileLimit.h"

#include <sys/resource.h>

namespace platform {

namespace {

uint64_t Shown(rlim_t value) { return value == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(value); }

uint64_t SoftLimitNow() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return UINT64_MAX;
  return Shown(lim.rlim_cur);
}

// Read while static objects are made, before main and before anything can
// raise the limit.
const uint64_t kAtStart = SoftLimitNow();

}  // namespace

uint64_t RaiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return UINT64_MAX;
  if (lim.rlim_cur != lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return Shown(lim.rlim_cur);
}

uint64_t OpenFileLimit() { return SoftLimitNow(); }

uint64_t StartOpenFileLimit() { return kAtStart; }

}  // namespace platform
