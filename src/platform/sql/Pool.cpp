#include "platform/sql/Pool.h"

namespace sql {

Lease::~Lease() {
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
  // A connection left inside a transaction is rolled back before reuse.
  if (!conn->autocommit()) {
    conn->ExecText("ROLLBACK");
    if (!conn->autocommit()) return;  // unusable: closed on destruction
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

size_t Pool::idle() const {
  std::lock_guard<std::mutex> lock(mu_);
  return idle_.size();
}

}  // namespace sql
