// BodyBudget: the memory that the connections of one server hold, shared by
// all of them: the shares of request bodies, and each connection's own
// memory (read buffer and parsed header, counted through Adjust).
//
// A request reserves its body's share before the body is read (the declared
// length, or the body limit when the length is not known) and releases it
// once its handler has answered. A share of more than `small` bytes is
// granted when it fits both the total, which only such shares count, and
// what its peer address may hold. A share of at most `small` bytes is
// granted at once, counted in Used and in its peer's part: there is one per
// connection at most, so they are bounded by the connection cap, not by the
// total. Other requests wait, those whose body has more bytes arrived
// already first (a body sent at full speed before one that trickles), then
// in arrival order; a waiter held back only by its own peer's part does not
// hold back waiters of other peers. A share larger than the total or a
// peer's part is never granted.
//
// Thread-safe. A waiter's callback is called once, when its share is
// granted, on the thread that released the bytes, without the lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "platform/base/Mutex.h"

namespace platform::http {

class BodyBudget {
 public:
  using Ticket = uint64_t;
  enum class Grant {
    kNow,     // granted; the callback will not be called
    kQueued,  // waiting; the callback is called when granted, unless cancelled first
    kNever,   // larger than the total or a peer's part
  };

  BodyBudget(size_t total, size_t perPeer, size_t small);

  // Reserves `bytes` for a body from `peer`, of which `arrived` bytes have
  // arrived already.
  Grant Reserve(uint32_t peer, size_t bytes, std::function<void()> onGrant, Ticket* ticket, size_t arrived = 0)
      EXCLUDES(mu_);
  // Withdraws a waiting reservation: true when it was still waiting; false
  // when it was granted (its callback has been or is being called, and the
  // bytes are the caller's to release).
  bool Cancel(Ticket ticket) EXCLUDES(mu_);
  // A waiting body has `arrived` bytes now: it moves up the line.
  void Arrived(Ticket ticket, size_t arrived) EXCLUDES(mu_);
  // Returns a granted share, then grants what now fits.
  void Release(uint32_t peer, size_t bytes) EXCLUDES(mu_);

  // Counts a connection's own memory: `delta` bytes more (or fewer). Never waits.
  void Adjust(int64_t delta) { own_.fetch_add(delta, std::memory_order_relaxed); }

  // Everything counted: shares of every size and the connections' own memory.
  size_t Used() EXCLUDES(mu_);
  size_t UsedBy(uint32_t peer) EXCLUDES(mu_);
  size_t Waiting() EXCLUDES(mu_);
  // The bytes the total lacks for the waiters that only the total holds
  // back; 0 when none waits for it.
  size_t ShortBy() EXCLUDES(mu_);
  // Of those waiters, the fastest arrival: its bytes arrived over the time
  // it has waited (`nowNs` and the reservations on the steady clock),
  // counted as at least `span`; 0 when none waits for the total.
  double FastestWaiting(int64_t nowNs, std::chrono::milliseconds span) EXCLUDES(mu_);

 private:
  struct Waiter {
    Ticket ticket;
    uint32_t peer;
    size_t bytes;
    size_t arrived;
    std::function<void()> onGrant;
    int64_t sinceNs;  // steady clock, at the reservation
  };
  // Grants the waiters that fit, in order; their callbacks are moved to `granted`.
  void grantLocked(std::vector<std::pair<Ticket, std::function<void()>>>* granted) REQUIRES(mu_);

  const size_t total_;
  const size_t perPeer_;
  const size_t small_;
  Mutex mu_;
  size_t used_ GUARDED_BY(mu_) = 0;   // shares over `small`, against the total
  size_t smalls_ GUARDED_BY(mu_) = 0;  // shares of at most `small`
  std::atomic<int64_t> own_{0};
  std::map<uint32_t, size_t> usedBy_ GUARDED_BY(mu_);
  std::list<Waiter> waiters_ GUARDED_BY(mu_);
  Ticket next_ GUARDED_BY(mu_) = 1;
};

}  // namespace platform::http
