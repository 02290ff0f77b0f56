// The catalogue's statement steps and their failure logs.
#include "datalayer/statements.h"

#include "platform/log/Log.h"

namespace datalayer {

// Handing `err` back lets a caller log and return in one statement: op "Load", what ",exec:" and
// message "locked" give "Load,exec:locked". With no op, `what` is dropped too.
Error logFailure(const char* op, const char* what, const Error& err) {
  if (op == nullptr || *op == '\0') {
    LOG_ERROR(err.message());
  } else {
    LOG_ERRORF("%s%s%s", op, what, err.message().c_str());
  }
  return err;
}

Error prepare(const char* op, sql::Querier& q, const std::string& text,
              std::unique_ptr<sql::Stmt>* out) {
  Error err = q.Prepare(text, out);
  if (err) return logFailure(op, ",Prepare:", err);
  return Error();
}

Error readRows(const char* op, sql::Stmt& stmt, const sql::Args& args,
               const std::function<void(const sql::Stmt&)>& onRow) {
  Error err = stmt.Query(args);
  if (err) return logFailure(op, ",exec:", err);
  while (stmt.Next()) onRow(stmt);
  // Next() also ends the loop on a failure, so only err() tells a full read from a broken one.
  // Rows already given to `onRow` are not taken back; on an error the caller must discard them.
  if (stmt.err()) return logFailure(op, ",exec:", stmt.err());
  return Error();
}

Error queryRows(const char* op, sql::Querier& q, const std::string& text, const sql::Args& args,
                const std::function<void(const sql::Stmt&)>& onRow) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare(op, q, text, &stmt);
  // Returned without a log line, since prepare() has written it.
  if (err) return err;
  return readRows(op, *stmt, args, onRow);
}

Error execStmt(const char* op, sql::Querier& q, const std::string& text,
               const sql::Args& args, sql::ExecResult* result) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare(op, q, text, &stmt);
  if (err) return err;
  err = stmt->Exec(args, result);
  if (err) return logFailure(op, ",exec:", err);
  return Error();
}

Error beginTransaction(const char* op, sql::DB& db, std::unique_ptr<sql::Tx>* tx) {
  // Immediate takes SQLite's write lock at the start instead of at the first write.
  Error err = db.Begin(/*immediate=*/true, tx);
  if (err) return logFailure(op, ",db.DBHandle.Begin():", err);
  return Error();
}

// The caller gathers the outcome of its steps in *err and calls this last. After a rollback *err
// still holds the step's error.
void finishTransaction(const char* op, sql::Tx* tx, Error* err) {
  if (*err) {
    tx->Rollback();  // its own failure is of no further use
    return;
  }
  Error commit = tx->Commit();
  if (commit) *err = logFailure(op, ",tx.Commit():", commit);
}

}  // namespace datalayer
