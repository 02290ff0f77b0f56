#include "platform/sql/Tx.h"

namespace sql {

Error Tx::Begin(Lease lease, bool immediate, std::unique_ptr<Tx>* out) {
  out->reset();
  Pool* pool = lease.pool();
  if (immediate && pool != nullptr && !pool->LockWriter()) return Error("database is locked");
  Error err = lease.get()->ExecText(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (err) {
    if (immediate && pool != nullptr) pool->UnlockWriter();
    return err;
  }
  out->reset(new Tx(std::move(lease)));
  (*out)->writer_ = immediate && pool != nullptr;
  return Error();
}

Tx::~Tx() {
  if (!done_) Rollback();
  endTurn();
}

void Tx::endTurn() {
  if (!writer_) return;
  writer_ = false;
  lease_.pool()->UnlockWriter();
}

Error Tx::Prepare(const std::string& text, std::unique_ptr<Stmt>* out) {
  if (done_) return Error("sql: transaction has already been committed or rolled back");
  // Some failures (a full disk, I/O errors, RAISE(ROLLBACK)) make the engine
  // roll the whole transaction back itself; a statement prepared after that
  // would run, and commit, on its own.
  if (lease_.get()->autocommit()) {
    done_ = true;
    return Error("sql: the transaction was rolled back by the engine after a failed statement");
  }
  return Stmt::Prepare(lease_.get(), Lease(), text, out);
}

Error Tx::Commit() {
  if (done_) return Error("sql: transaction has already been committed or rolled back");
  done_ = true;
  Error err = lease_.get()->ExecText("COMMIT");
  if (err && !lease_.get()->autocommit()) {
    // A failed rollback is retried by the pool, which closes the connection if it fails again.
    (void)lease_.get()->ExecText("ROLLBACK");
  }
  endTurn();
  return err;
}

void Tx::Rollback() {
  if (done_) return;
  done_ = true;
  // A failed rollback is retried by the pool, which closes the connection if it fails again.
  if (!lease_.get()->autocommit()) (void)lease_.get()->ExecText("ROLLBACK");
  endTurn();
}

}  // namespace sql
