// The body budget's rules on their own: small shares never wait, a share
// waits for the total or its peer's part, waiters are granted in order
// except that one held back by its own peer does not hold back the others,
// a waiter can leave, and shares too large are never granted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/BodyBudget.h"

namespace {

using platform::http::BodyBudget;
using Grant = BodyBudget::Grant;

TEST(BodyBudgetTest, GrantsInOrderWithoutLettingOnePeerHoldBackTheOthers) {
  BodyBudget budget(/*total=*/100, /*perPeer=*/60, /*small=*/10);
  std::vector<std::string> granted;
  BodyBudget::Ticket t = 0;
  auto reserve = [&](uint32_t peer, size_t bytes, const std::string& name) {
    return budget.Reserve(peer, bytes, [&granted, name] { granted.push_back(name); }, &t);
  };
  EXPECT_EQ(reserve(1, 60, "a1"), Grant::kNow);
  EXPECT_EQ(reserve(1, 20, "a2"), Grant::kQueued);  // peer 1's part is full
  EXPECT_EQ(reserve(2, 30, "b1"), Grant::kNow);     // not held back by a2
  EXPECT_EQ(reserve(1, 10, "a-small"), Grant::kNow);
  EXPECT_EQ(budget.Used(), 100u);
  EXPECT_EQ(reserve(3, 30, "c1"), Grant::kQueued);  // the total is full
  BodyBudget::Ticket d1 = 0;
  EXPECT_EQ(budget.Reserve(4, 20, [&] { granted.push_back("d1"); }, &d1), Grant::kQueued);
  EXPECT_EQ(reserve(5, 101, "huge"), Grant::kNever);
  EXPECT_EQ(reserve(5, 61, "over-part"), Grant::kNever);

  // b1 leaves 30: c1 (first in line for the total) goes; d1 waits behind it.
  budget.Release(2, 30);
  EXPECT_EQ(granted, (std::vector<std::string>{"c1"}));
  EXPECT_TRUE(budget.Cancel(d1));
  EXPECT_FALSE(budget.Cancel(d1));
  // a1 leaves: a2 goes; the small share still counts.
  budget.Release(1, 60);
  EXPECT_EQ(granted, (std::vector<std::string>{"c1", "a2"}));
  EXPECT_EQ(budget.UsedBy(1), 30u);
  EXPECT_EQ(budget.Used(), 60u);
  EXPECT_EQ(budget.Waiting(), 0u);
}

// A body whose bytes have arrived already, or arrive while it waits, goes
// before bodies that wait with fewer sent; among equals the first come goes
// first.
TEST(BodyBudgetTest, WaitersWithTheirBodyArrivingGoFirst) {
  BodyBudget budget(/*total=*/100, /*perPeer=*/100, /*small=*/10);
  std::vector<std::string> granted;
  BodyBudget::Ticket t = 0;
  auto reserve = [&](uint32_t peer, size_t bytes, const std::string& name, size_t arrived) {
    return budget.Reserve(peer, bytes, [&granted, name] { granted.push_back(name); }, &t, arrived);
  };
  EXPECT_EQ(reserve(1, 100, "holder", 0), Grant::kNow);
  EXPECT_EQ(reserve(2, 50, "idle1", 0), Grant::kQueued);
  EXPECT_EQ(reserve(3, 50, "idle2", 0), Grant::kQueued);
  EXPECT_EQ(reserve(4, 50, "phone", 4096), Grant::kQueued);
  EXPECT_EQ(reserve(5, 50, "some", 10), Grant::kQueued);
  BodyBudget::Ticket late = 0;
  EXPECT_EQ(budget.Reserve(6, 50, [&] { granted.push_back("late"); }, &late, 0), Grant::kQueued);
  budget.Arrived(late, 100);  // its body began to arrive after it queued
  EXPECT_EQ(budget.ShortBy(), 250u);
  budget.Release(1, 100);
  EXPECT_EQ(granted, (std::vector<std::string>{"phone", "late"}));
  EXPECT_EQ(budget.ShortBy(), 150u);
}

}  // namespace
