// Stmt: one prepared statement with positional "?" parameters, and its rows.
//
// Query binds the arguments and makes the statement ready to step; Next steps
// to the next row and returns false at the end or on an error, which err()
// then holds (an error met part way through the rows is an error, never a
// short answer). Exec binds and runs a statement to its end.
//
// Column readers follow the zero-value rules: a value that cannot be stored in
// the field type asked for (NULL, or a text that is no whole number where a
// number is wanted) reads as 0 or as an empty text, and nothing is reported.
//
// A Stmt prepared on a DB holds a pooled connection until it is destroyed; one
// prepared on a Tx uses the transaction's connection and must be destroyed
// before the Tx. The statement is finalized on destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Error.h"
#include "platform/sql/Arg.h"
#include "platform/sql/Pool.h"

struct sqlite3_stmt;

namespace sql {

struct ExecResult {
  int64_t last_insert_id = 0;
  int64_t rows_affected = 0;
};

class Stmt {
 public:
  // Prepares `text` on `conn`; `lease` (may be empty) keeps the connection.
  static Error Prepare(Conn* conn, Lease lease, const std::string& text, std::unique_ptr<Stmt>* out);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Resets the statement and binds `args` to its parameters in order.
  Error Query(const Args& args);
  bool Next();
  const Error& err() const { return err_; }
  // Binds, runs to the end and reports the outcome.
  Error Exec(const Args& args, ExecResult* result = nullptr);

  int columns() const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  std::string Text(int col) const;
  // The same text without a copy, valid until the next Next() or Query().
  std::string_view TextView(int col) const;

 private:
  Stmt(Conn* conn, Lease lease, sqlite3_stmt* stmt)
      : conn_(conn), lease_(std::move(lease)), stmt_(stmt) {}
  Error bind(const Args& args);

  Conn* conn_;
  Lease lease_;
  sqlite3_stmt* stmt_;
  Error err_;
  bool done_ = true;
};

}  // namespace sql
