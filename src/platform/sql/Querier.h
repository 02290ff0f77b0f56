// Querier: what prepares statements, a DB (any pooled connection) or a Tx
// (the transaction's connection). Operations that run both inside and outside
// a transaction take a Querier.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/sql/Stmt.h"

namespace sql {

class Querier {
 public:
  virtual ~Querier() = default;
  virtual Error Prepare(const std::string& text, std::unique_ptr<Stmt>* out) = 0;
};

}  // namespace sql
