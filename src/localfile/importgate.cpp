/*
 * Keeps batch runs and watched files apart with a count and a flag under one mutex; one condition
 * variable wakes the waiters in both BatchBegins and SetListener.
 */
#include "localfile/importgate.h"

#include <utility>

namespace localfile {

void ImportGate::BatchBegins() {
  platform::MutexLock hold(mu_);
  // Raised before the wait, so FileBegins refuses new files meanwhile.
  ++batches_;
  while (fileUnderWay_) changed_.Wait(mu_);
}

void ImportGate::BatchEnds(const std::string& root, const std::string& sub, bool walked) {
  Listener listener;
  {
    platform::MutexLock hold(mu_);
    if (batches_ > 0) --batches_;
    if (walked && listener_) {
      listener = listener_;
      // Raised under the same lock as the copy, so SetListener sees the call even before it
      // starts.
      ++calling_;
    }
  }
  changed_.NotifyAll();
  if (!listener) return;
  listener(root, sub);
  {
    platform::MutexLock hold(mu_);
    --calling_;
  }
  changed_.NotifyAll();
}

bool ImportGate::BatchActive() const {
  platform::MutexLock hold(mu_);
  return batches_ > 0;
}

bool ImportGate::FileBegins() {
  platform::MutexLock hold(mu_);
  if (batches_ > 0) return false;
  fileUnderWay_ = true;
  return true;
}

void ImportGate::FileEnds() {
  {
    platform::MutexLock hold(mu_);
    fileUnderWay_ = false;
  }
  changed_.NotifyAll();
}

void ImportGate::SetListener(Listener listener) {
  platform::MutexLock hold(mu_);
  // Called from within a listener, the wait below would never end: that call's own count is still
  // in calling_.
  listener_ = std::move(listener);
  while (calling_ > 0) changed_.Wait(mu_);
}

}  // namespace localfile
