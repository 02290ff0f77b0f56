/*
 * Keeps byte counts per server and per peer, and a line of waiters for shares that do not fit yet.
 * Reserve puts a larger share in the line, and grantLocked alone moves waiters from there into the
 * counts. Cancel, Arrived and Release change the line or the counts, then run grantLocked again.
 * Callbacks are collected under the lock and called after it is dropped, so a callback may enter
 * this class again.
 */
#include "platform/http/BodyBudget.h"

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::http {

BodyBudget::BodyBudget(size_t total, size_t perPeer, size_t small)
    : total_(total), perPeer_(perPeer), small_(small) {}

BodyBudget::Grant BodyBudget::Reserve(uint32_t peer, size_t bytes, std::function<void()> onGrant, Ticket* ticket,
                                      size_t arrived) {
  std::vector<std::pair<Ticket, std::function<void()>>> granted;
  Grant result = Grant::kQueued;
  {
    MutexLock lock(mu_);
    *ticket = 0;
    // Such a share passes the line and both limits, and its ticket stays 0. Release picks its
    // counter by the same threshold, so it must be given the same byte count as was reserved.
    if (bytes <= small_) {
      smalls_ += bytes;
      usedBy_[peer] += bytes;
      return Grant::kNow;
    }
    // Without this check, a share over the total would stop at the head of the line for good and
    // block those behind it.
    if (bytes > total_ || bytes > perPeer_) return Grant::kNever;
    const Ticket mine = next_++;
    *ticket = mine;
    // The strict comparison keeps equals in arrival order: with 500, 200, 200 in line, a new 200
    // goes last and a new 300 goes second.
    auto at = std::find_if(waiters_.begin(), waiters_.end(), [arrived](const Waiter& w) { return w.arrived < arrived; });
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    waiters_.insert(at, {mine, peer, bytes, arrived, std::move(onGrant), now});
    grantLocked(&granted);
    // The caller learns of its own grant from the result, so its callback is dropped here
    // uncalled.
    for (auto it = granted.begin(); it != granted.end(); ++it) {
      if (it->first == mine) {
        result = Grant::kNow;
        granted.erase(it);
        break;
      }
    }
  }
  // Nothing else can be granted by a new waiter, but keep the rule in one place.
  for (auto& [t, fn] : granted) fn();
  return result;
}

bool BodyBudget::Cancel(Ticket ticket) {
  std::vector<std::pair<Ticket, std::function<void()>>> granted;
  bool waiting = false;
  {
    MutexLock lock(mu_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      if (it->ticket == ticket) {
        waiters_.erase(it);
        waiting = true;
        break;
      }
    }
    // A waiter that held back the ones behind it has left.
    if (waiting) grantLocked(&granted);
  }
  for (auto& [t, fn] : granted) fn();
  return waiting;
}

void BodyBudget::Arrived(Ticket ticket, size_t arrived) {
  std::vector<std::pair<Ticket, std::function<void()>>> granted;
  {
    MutexLock lock(mu_);
    auto it = std::find_if(waiters_.begin(), waiters_.end(), [ticket](const Waiter& w) { return w.ticket == ticket; });
    if (it == waiters_.end() || it->arrived >= arrived) return;
    // The ticket and start time move along, so Cancel still finds the waiter and its rate still
    // counts from the reservation.
    Waiter moved = std::move(*it);
    waiters_.erase(it);
    moved.arrived = arrived;
    auto at = std::find_if(waiters_.begin(), waiters_.end(), [arrived](const Waiter& w) { return w.arrived < arrived; });
    waiters_.insert(at, std::move(moved));
    grantLocked(&granted);
  }
  for (auto& [t, fn] : granted) fn();
}

void BodyBudget::Release(uint32_t peer, size_t bytes) {
  std::vector<std::pair<Ticket, std::function<void()>>> granted;
  {
    MutexLock lock(mu_);
    if (bytes <= small_) {
      smalls_ -= std::min(smalls_, bytes);
    } else {
      used_ -= std::min(used_, bytes);
    }
    auto it = usedBy_.find(peer);
    if (it != usedBy_.end()) {
      it->second -= std::min(it->second, bytes);
      if (it->second == 0) usedBy_.erase(it);
    }
    // A small share's release can grant too, since it lowers its peer's part.
    grantLocked(&granted);
  }
  for (auto& [t, fn] : granted) fn();
}

void BodyBudget::grantLocked(std::vector<std::pair<Ticket, std::function<void()>>>* granted) {
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    auto peerUsed = usedBy_.find(it->peer);
    size_t mine = peerUsed == usedBy_.end() ? 0 : peerUsed->second;
    if (mine + it->bytes > perPeer_) {
      ++it;  // held back by its own peer only
      continue;
    }
    // With a total of 100, 70 used and waiters of 40 then 20, neither is granted: letting the 20
    // pass could starve the 40.
    if (used_ + it->bytes > total_) break;  // first come, first served
    used_ += it->bytes;
    usedBy_[it->peer] += it->bytes;
    granted->emplace_back(it->ticket, std::move(it->onGrant));
    it = waiters_.erase(it);
  }
}

size_t BodyBudget::Used() {
  const int64_t own = own_.load(std::memory_order_relaxed);
  MutexLock lock(mu_);
  return used_ + smalls_ + static_cast<size_t>(own > 0 ? own : 0);
}

size_t BodyBudget::ShortBy() {
  MutexLock lock(mu_);
  // With a total of 100, 70 used and eligible waiters of 20 and 30, the result is 20.
  size_t wanted = used_;
  for (const Waiter& w : waiters_) {
    auto peerUsed = usedBy_.find(w.peer);
    const size_t mine = peerUsed == usedBy_.end() ? 0 : peerUsed->second;
    if (mine + w.bytes <= perPeer_) wanted += w.bytes;
  }
  return wanted > total_ ? wanted - total_ : 0;
}

double BodyBudget::FastestWaiting(int64_t nowNs, std::chrono::milliseconds span) {
  // Reserve stores raw clock ticks, which are compared with nanoseconds below.
  static_assert(std::is_same_v<std::chrono::steady_clock::duration, std::chrono::nanoseconds>);
  const int64_t spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
  MutexLock lock(mu_);
  double fastest = 0;
  for (const Waiter& w : waiters_) {
    auto peerUsed = usedBy_.find(w.peer);
    const size_t mine = peerUsed == usedBy_.end() ? 0 : peerUsed->second;
    if (mine + w.bytes > perPeer_) continue;  // held back by its own peer's part
    // The floor keeps a new waiter from looking too fast: 1,000,000 bytes after 10 ms, with a span
    // of one second, count as 1,000,000 bytes per second, not 100,000,000.
    const int64_t waited = std::max(nowNs - w.sinceNs, spanNs);
    fastest = std::max(fastest, static_cast<double>(w.arrived) * 1e9 / static_cast<double>(waited));
  }
  return fastest;
}

size_t BodyBudget::UsedBy(uint32_t peer) {
  MutexLock lock(mu_);
  auto it = usedBy_.find(peer);
  return it == usedBy_.end() ? 0 : it->second;
}

size_t BodyBudget::Waiting() {
  MutexLock lock(mu_);
  return waiters_.size();
}

}  // namespace platform::http
