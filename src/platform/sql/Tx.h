// Tx: a transaction pinned to one pooled connection.
//
// Every statement of the transaction is prepared through it and so runs on
// its connection. Commit or Rollback ends it; a Tx destroyed without either is
// rolled back. A failed commit leaves nothing half-done: the transaction is
// rolled back before the connection goes back to the pool. Once the engine
// has ended the transaction on its own (after some failed statements), the Tx
// prepares nothing more, so no statement of it runs outside the transaction.
#pragma once

#include <memory>
#include <string>

#include "platform/sql/Pool.h"
#include "platform/sql/Querier.h"

namespace sql {

class Tx : public Querier {
 public:
  // Begins on `lease`'s connection ("BEGIN IMMEDIATE" when `immediate`, so a
  // writer takes the write lock up front instead of failing at its upgrade;
  // it first waits for the pool's write turn, which it holds until it ends).
  static Error Begin(Lease lease, bool immediate, std::unique_ptr<Tx>* out);
  ~Tx() override;

  Error Prepare(const std::string& text, std::unique_ptr<Stmt>* out) override;
  Error Commit();
  void Rollback();
  bool done() const { return done_; }

 private:
  explicit Tx(Lease lease) : lease_(std::move(lease)) {}
  // Gives the write turn back, once.
  void endTurn();
  Lease lease_;
  bool done_ = false;
  bool writer_ = false;  // holds the pool's write turn
};

}  // namespace sql
