/*
 * Leases a pooled connection for each statement or transaction and moves the lease into the call
 * that creates it.
 */
#include "platform/sql/DB.h"

namespace sql {

Error DB::Open(const ConnOptions& opts, std::unique_ptr<DB>* out) {
  out->reset();
  if (opts.path.empty()) return Error("sql: empty database path");
  out->reset(new DB(std::make_shared<Pool>(opts)));
  return Error();
}

Error DB::Prepare(const std::string& text, std::unique_ptr<Stmt>* out) {
  out->reset();
  Lease lease;
  Error err = pool_->Acquire(&lease);
  if (err) return err;
  // Taken before the call because argument order is unspecified: lease.get() beside
  // std::move(lease) could read an emptied lease.
  Conn* conn = lease.get();
  return Stmt::Prepare(conn, std::move(lease), text, out);
}

Error DB::Begin(bool immediate, std::unique_ptr<Tx>* out) {
  out->reset();
  Lease lease;
  Error err = pool_->Acquire(&lease);
  if (err) return err;
  return Tx::Begin(std::move(lease), immediate, out);
}

Error DB::Exec(const std::string& text, const Args& args, ExecResult* result) {
  std::unique_ptr<Stmt> stmt;
  Error err = Prepare(text, &stmt);
  if (err) return err;
  // The local statement ends on return, and its hold on the connection with it.
  return stmt->Exec(args, result);
}

}  // namespace sql
