// Pool: the idle connections of one catalogue file, and leases on them.
//
// Acquire hands out an idle connection or opens a new one; the pool never
// limits how many are out at once, so a thread never waits here for another
// thread's statement. A Lease returns its connection when destroyed; the pool
// keeps at most kMaxIdle returned connections for reuse and closes the rest,
// so a burst of clients leaves no lasting descriptors or page caches behind.
// The pool is shared (shared_ptr) by its DB and every lease, so it outlives
// both.
//
// The write turn. Writers of this process take turns on the file through the
// pool's writer lock, held by a write transaction (Tx begun immediate) from
// before its BEGIN IMMEDIATE until it has committed or rolled back, and by a
// writing statement outside a transaction for its run. A writer thus waits
// for the one writer ahead of it, woken the moment that one ends, instead of
// polling the engine's lock, and no two writers of the process ever hold the
// engine's RESERVED lock against each other. The wait is bounded by the busy
// time-out (ConnOptions::busy_timeout_ms); past it the write fails with
// "database is locked", as the engine's own would. The lock is not
// re-entrant: a thread holding it never starts a second write beside its
// transaction (every statement of a transaction runs on the transaction).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/sql/Conn.h"

namespace sql {

class Pool;

class Lease {
 public:
  Lease() = default;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn)
      : pool_(std::move(pool)), conn_(std::move(conn)) {}
  ~Lease();
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = default;

  Conn* get() const { return conn_.get(); }
  Pool* pool() const { return pool_.get(); }
  explicit operator bool() const { return conn_ != nullptr; }

 private:
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Conn> conn_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Idle connections kept for reuse: enough for the catalogue's usual
  // clients at once (an RPC client, the import, a phone) without reopening
  // and rekeying a connection per statement.
  static constexpr size_t kMaxIdle = 4;

  explicit Pool(ConnOptions opts) : opts_(std::move(opts)) {}

  Error Acquire(Lease* out);
  void Release(std::unique_ptr<Conn> conn);
  // Connections that are idle now, at most kMaxIdle (for tests).
  size_t idle() const;

  // Takes the write turn, waiting at most the busy time-out; false when it
  // did not come in that time.
  bool LockWriter();
  void UnlockWriter();

 private:
  const ConnOptions opts_;
  mutable std::mutex mu_;  // guards idle_
  std::vector<std::unique_ptr<Conn>> idle_;
  // The write turn: held by one writer; the others wait on turnFree_.
  platform::Mutex turnMu_;
  platform::CondVar turnFree_;
  bool turnHeld_ GUARDED_BY(turnMu_) = false;
};

}  // namespace sql
