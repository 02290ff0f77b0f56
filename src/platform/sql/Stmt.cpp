/*
 * Runs SQL through SQLite prepared statements. bind resets the statement and loads one set of
 * arguments; Query stops there and leaves the stepping to Next, while Exec calls Next itself until
 * the rows end. done_ and err_ link these calls: after the last row, a failed step or a failed
 * bind, Next returns false until a later bind succeeds. The column readers look at the current
 * row, so they are meant for use after Next has returned true.
 */
#include "platform/sql/Stmt.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sql {

Error Stmt::Prepare(Conn* conn, Lease lease, const std::string& text, std::unique_ptr<Stmt>* out) {
  out->reset();
  sqlite3_stmt* stmt = nullptr;
  // The length counts the terminating zero, which lets SQLite parse the text without copying it
  // first.
  int rc = sqlite3_prepare_v2(conn->handle(), text.c_str(), static_cast<int>(text.size() + 1), &stmt,
                              nullptr);
  if (rc != SQLITE_OK) {
    // The error is read before the finalize, since a later call on the connection may replace its
    // message.
    Error err = EngineError(conn->handle());
    sqlite3_finalize(stmt);
    return err;
  }
  // Text that holds only blanks or comments compiles to no statement, yet SQLite reports success
  // for it.
  if (stmt == nullptr) return Error("empty statement");
  out->reset(new Stmt(conn, std::move(lease), stmt));
  return Error();
}

// The body runs before lease_ is destroyed, so the connection is still held while the statement is
// finalized.
Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Error Stmt::bind(const Args& args) {
  // A statement that has been stepped refuses new bindings until it is reset, and a reset alone
  // keeps the old values.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  err_ = Error();
  done_ = false;
  int want = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<int>(args.size()) != want) {
    done_ = true;
    return Errorf("sql: expected %d arguments, got %zu", want, args.size());
  }
  for (int i = 0; i < want; ++i) {
    const Arg::Value& v = args[static_cast<size_t>(i)].value();
    int rc = SQLITE_OK;
    if (const int64_t* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt_, i + 1, *n);
    } else if (const double* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt_, i + 1, *d);
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the arguments need not outlive this call.
      rc = sqlite3_bind_text64(stmt_, i + 1, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt_, i + 1);
    }
    if (rc != SQLITE_OK) {
      done_ = true;
      return EngineError(conn_->handle());
    }
  }
  return Error();
}

Error Stmt::Query(const Args& args) { return bind(args); }

bool Stmt::Next() {
  if (done_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc != SQLITE_DONE) err_ = EngineError(conn_->handle());
  // Release the engine's read lock as soon as the rows end.
  sqlite3_reset(stmt_);
  return false;
}

Error Stmt::Exec(const Args& args, ExecResult* result) {
  Error err = bind(args);
  if (err) return err;
  // A write outside a transaction takes the pool's write turn for its run;
  // one inside a transaction runs in the turn its transaction holds.
  Pool* pool = lease_ ? lease_.pool() : nullptr;
  const bool writes = pool != nullptr && sqlite3_stmt_readonly(stmt_) == 0;
  if (writes && !pool->LockWriter()) {
    // The arguments are bound by now, so this keeps a later Next from running the write without
    // the turn.
    done_ = true;
    return Error("database is locked");
  }
  while (Next()) {
  }
  if (writes) pool->UnlockWriter();
  if (err_) return err_;
  if (result != nullptr) {
    // Both numbers belong to the connection, not the statement: one that inserts or changes no
    // rows, such as CREATE TABLE, leaves those of earlier work.
    result->last_insert_id = sqlite3_last_insert_rowid(conn_->handle());
    result->rows_affected = sqlite3_changes(conn_->handle());
  }
  return Error();
}

int Stmt::columns() const { return sqlite3_column_count(stmt_); }

bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t Stmt::Int(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt_, col);
    case SQLITE_FLOAT: {
      // The bounds lie just inside the int64 range of about 9.22e18, so the cast cannot overflow:
      // 3.0 gives 3, while 3.5 and 1e19 give 0.
      double d = sqlite3_column_double(stmt_, col);
      // Only a whole number that fits converts.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) {
        return static_cast<int64_t>(d);
      }
      return 0;
    }
    case SQLITE_TEXT: {
      const char* s = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
      int n = sqlite3_column_bytes(stmt_, col);
      if (s == nullptr || n == 0) return 0;
      std::string text(s, static_cast<size_t>(n));
      char* end = nullptr;
      // strtoll sets errno on overflow but does not clear it on success, so an old value would
      // spoil the test below. "42" gives 42; "42a" and " 42" give 0.
      errno = 0;
      long long v = std::strtoll(text.c_str(), &end, 10);
      // The whole text must be one decimal number (no blanks, no trailing text).
      if (errno != 0 || end != text.c_str() + text.size() ||
          std::isspace(static_cast<unsigned char>(text[0]))) {
        return 0;
      }
      return v;
    }
    default:
      return 0;
  }
}

std::string Stmt::Text(int col) const { return std::string(TextView(col)); }

std::string_view Stmt::TextView(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::string_view();
  // The text is fetched before its length because the fetch may convert the value: an integer 42
  // becomes "42", and the length is then 2.
  const unsigned char* s = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  if (s == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
}

}  // namespace sql
