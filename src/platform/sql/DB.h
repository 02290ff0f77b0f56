// DB: the handle of one catalogue file, a pool of connections.
//
// Made without touching the file: the first connection is opened, and the
// passphrase applied, by the first statement. Every statement prepared on the
// DB takes a pooled connection of its own for its lifetime, so any number of
// statements may be open at once, on one thread or on many. Safe to use from
// any thread; lives as long as its owner keeps it.
#pragma once

#include <memory>
#include <string>

#include "platform/sql/Pool.h"
#include "platform/sql/Querier.h"
#include "platform/sql/Tx.h"

namespace sql {

class DB : public Querier {
 public:
  static Error Open(const ConnOptions& opts, std::unique_ptr<DB>* out);

  Error Prepare(const std::string& text, std::unique_ptr<Stmt>* out) override;
  // Begins a transaction on a connection of its own.
  Error Begin(bool immediate, std::unique_ptr<Tx>* out);
  // Prepares and runs a statement that returns no rows.
  Error Exec(const std::string& text, const Args& args, ExecResult* result = nullptr);

  size_t idle_connections() const { return pool_->idle(); }

 private:
  explicit DB(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

}  // namespace sql
