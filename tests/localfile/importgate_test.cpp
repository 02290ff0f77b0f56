// The gate between a client's import and the watched folders' work (run in the
// ThreadSanitizer tree too): a batch waits for the watched file under way, no
// watched file starts during a batch, the listener hears only of batches that
// walked to the end, and a listener taken away is no longer under way once
// SetListener has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "localfile/importgate.h"

namespace {

using localfile::ImportGate;

TEST(ImportGateConcurrencyTest, ABatchWaitsForTheWatchedFileUnderWayAndHoldsTheNextOneBack) {
  ImportGate gate;
  ASSERT_TRUE(gate.FileBegins());
  std::atomic<bool> begun{false};
  std::thread batch([&] {
    gate.BatchBegins();
    begun = true;
  });
  // The batch is counted at once, so no further watched file begins...
  while (!gate.BatchActive()) std::this_thread::yield();
  EXPECT_FALSE(begun) << "the batch began with a watched file under way";
  gate.FileEnds();
  batch.join();
  EXPECT_TRUE(begun);
  EXPECT_FALSE(gate.FileBegins()) << "a watched file began during a batch";
  gate.BatchEnds("/media", "", false);
  EXPECT_FALSE(gate.BatchActive());
  EXPECT_TRUE(gate.FileBegins());
  gate.FileEnds();
}

TEST(ImportGateConcurrencyTest, TheListenerHearsOfBatchesThatWalkedToTheEnd) {
  ImportGate gate;
  std::vector<std::string> heard;
  gate.SetListener([&](const std::string& root, const std::string& sub) { heard.push_back(root + "|" + sub); });
  gate.BatchBegins();
  gate.BatchEnds("/media", "/2018", true);
  gate.BatchBegins();
  gate.BatchEnds("/stopped", "", false);
  gate.SetListener(nullptr);
  gate.BatchBegins();
  gate.BatchEnds("/after", "", true);
  EXPECT_EQ(heard, (std::vector<std::string>{"/media|/2018"}));
}

TEST(ImportGateConcurrencyTest, AListenerTakenAwayIsNoLongerUnderWayWhenSetListenerReturns) {
  ImportGate gate;
  std::atomic<bool> entered{false}, release{false}, gone{false}, sawGone{false};
  gate.SetListener([&](const std::string&, const std::string&) {
    entered = true;
    while (!release) std::this_thread::yield();
    // Its owner must still be there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sawGone = gone.load();
  });
  std::thread ends([&] {
    gate.BatchBegins();
    gate.BatchEnds("/media", "", true);
  });
  while (!entered) std::this_thread::yield();
  std::thread owner([&] {
    gate.SetListener(nullptr);
    gone = true;  // the owner may go now
  });
  // Gives the owner a moment to reach SetListener while the call is held;
  // the outcome checked does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  owner.join();
  ends.join();
  EXPECT_FALSE(sawGone) << "SetListener returned while the listener was still running";
}

}  // namespace
