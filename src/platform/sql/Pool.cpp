/*
 * Passes connections on by moving ownership: Acquire takes or opens one, the Lease carries it, and
 * its destructor gives it to Release. mu_ covers the idle list alone, so opening and rolling back
 * hold up no other thread. The write turn has its own mutex and is independent of the leases.
 */
#include "platform/sql/Pool.h"

#include "platform/log/Log.h"

namespace sql {

Lease::~Lease() {
  // A moved-from lease holds null pointers, so a connection is returned once.
  if (pool_ && conn_) pool_->Release(std::move(conn_));
}

Error Pool::Acquire(Lease* out) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      std::unique_ptr<Conn> conn = std::move(idle_.back());
      idle_.pop_back();
      *out = Lease(shared_from_this(), std::move(conn));
      return Error();
    }
  }
  std::unique_ptr<Conn> conn;
  Error err = Conn::Open(opts_, &conn);
  if (err) return err;
  *out = Lease(shared_from_this(), std::move(conn));
  return Error();
}

void Pool::Release(std::unique_ptr<Conn> conn) {
  // A connection left inside a transaction is rolled back before reuse; one
  // whose rollback fails, or leaves it inside, is closed on destruction.
  if (!conn->autocommit()) {
    Error err = conn->ExecText("ROLLBACK");
    if (err || !conn->autocommit()) {
      LOG_WARNINGF("sql: a returned connection could not be rolled back (%s); it is closed",
                   err ? err.message().c_str() : "still inside a transaction");
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(std::move(conn));
      return;
    }
  }
  // Enough are idle: this one is closed here, outside the lock.
  conn.reset();
}

bool Pool::LockWriter() {
  // Fixed once, so repeated wake-ups do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opts_.busy_timeout_ms);
  platform::MutexLock hold(turnMu_);
  while (turnHeld_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The cast rounds down: with 0.4 ms left it gives 0, and the added millisecond keeps the loop
    // from spinning.
    turnFree_.WaitFor(turnMu_, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                   std::chrono::milliseconds(1));
  }
  turnHeld_ = true;
  return true;
}

void Pool::UnlockWriter() {
  {
    platform::MutexLock hold(turnMu_);
    turnHeld_ = false;
  }
  // Another caller may take the turn before the woken one, which then finds turnHeld_ set and
  // waits again.
  turnFree_.NotifyOne();
}

size_t Pool::idle() const {
  std::lock_guard<std::mutex> lock(mu_);
  return idle_.size();
}

}  // namespace sql
