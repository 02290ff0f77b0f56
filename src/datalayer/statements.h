// The catalogue's statement steps: prepare, read rows, run, and the
// transaction frame, each logging a failure in the catalogue's own form.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/sql/DB.h"

namespace datalayer {

// Logs `err` at error level as "<op><what><message>" (the message alone when
// `op` is empty) and returns it.
Error logFailure(const char* op, const char* what, const Error& err);
// Prepares `text` on `q`. On failure logs "<op>,Prepare:<message>" and
// returns the error.
Error prepare(const char* op, sql::Querier& q, const std::string& text, std::unique_ptr<sql::Stmt>* out);
// Binds `args` and calls `onRow` for every row. A failure, on the first step
// or part way through, is logged "<op>,exec:<message>" and returned.
Error readRows(const char* op, sql::Stmt& stmt, const sql::Args& args,
               const std::function<void(const sql::Stmt&)>& onRow);
// prepare() then readRows() with the same `op`.
Error queryRows(const char* op, sql::Querier& q, const std::string& text, const sql::Args& args,
                const std::function<void(const sql::Stmt&)>& onRow);
// Prepares and runs a statement without rows, logging as above.
Error execStmt(const char* op, sql::Querier& q, const std::string& text, const sql::Args& args,
               sql::ExecResult* result = nullptr);
// "?,?,...,?" for values[at, at+n), each value appended to `args`: the
// inside of an IN list whose values travel as parameters.
template <typename T>
std::string inList(const std::vector<T>& values, size_t at, size_t n, sql::Args* args) {
  std::string text;
  text.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    text += i == 0 ? "?" : ",?";
    args->emplace_back(static_cast<long long>(values[at + i]));
  }
  return text;
}
template <typename T>
std::string inList(const std::vector<T>& values, sql::Args* args) {
  return inList(values, 0, values.size(), args);
}
// Begins a write transaction on `db`; on failure logs
// "<op>,db.DBHandle.Begin():<message>".
Error beginTransaction(const char* op, sql::DB& db, std::unique_ptr<sql::Tx>* tx);
// Rolls back when *err is set, else commits; a failed commit is logged
// "<op>,tx.Commit():<message>" and stored in *err.
void finishTransaction(const char* op, sql::Tx* tx, Error* err);

}  // namespace datalayer
