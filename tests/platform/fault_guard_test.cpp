/*
 * Runs functions that throw under a guard and reads back the log, and dumps the stacks of threads
 * held in a known state. ParkedThreads brings its threads to a halt in ParkHere before its
 * constructor returns, so a dump taken afterwards has fixed names and frames to find. Its
 * destructor releases and joins them, which means a dump must be taken while the object is in
 * scope. The tests cover the order of log lines, a thread that cannot answer, and the size limit
 * of a dump.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault/FaultGuard.h"
#include "platform/fault/StackDump.h"
#include "platform/log/Log.h"

// Named (not anonymous) namespace: the dump can then name these frames.
namespace fault_test {

// Threads parked in a frame with a known name until released.
class ParkedThreads {
 public:
  ParkedThreads(int count, const char* name, bool block_dump_signal = false) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, name, block_dump_signal] {
        pthread_setname_np(pthread_self(), name);
        // A signal mask belongs to one thread, so it is set from inside the thread and before
        // parking. The dump signal then stays pending and this thread gives no answer.
        if (block_dump_signal) {
          sigset_t set;
          sigemptyset(&set);
          sigaddset(&set, platform::StackDumpSignal());
          pthread_sigmask(SIG_BLOCK, &set, nullptr);
        }
        ParkHere();
      });
    }
    std::unique_lock<std::mutex> lock(mu_);
    // Without this wait a dump could catch a thread before it has its name, its mask or its
    // ParkHere frame.
    cv_.wait(lock, [&] { return parked_ == static_cast<int>(threads_.size()); });
  }
  ~ParkedThreads() {
    {
      // The flag changes under the mutex, so a thread between testing released_ and going to sleep
      // cannot miss the wakeup.
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  __attribute__((noinline)) void ParkHere() {
    std::unique_lock<std::mutex> lock(mu_);
    ++parked_;
    // This wakes the constructor, and also threads already parked; those test released_ again and
    // go back to sleep.
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    asm volatile("");  // keeps this frame from being a tail call
  }

  std::mutex mu_;  // guards parked_ and released_
  std::condition_variable cv_;
  int parked_ = 0;
  bool released_ = false;
  std::vector<std::thread> threads_;
};

// Kept out of line, with work left after the call, so that its frame is on the stack and can be
// found by name.
__attribute__((noinline)) std::string DumpFromKnownFrame() {
  std::string dump = platform::DumpAllThreadStacks();
  asm volatile("");
  return dump;
}

}  // namespace fault_test

namespace {
using fault_test::ParkedThreads;

// Has no std::exception base and thus no what() text, so the log line can carry only the type
// name.
struct CustomFault {};

TEST(FaultGuard, CatchesWhatEscapesAndLogsErrorThenDump) {
  struct Case {
    const char* name;
    std::function<void()> fn;
    std::string description;  // empty: no fault expected
  };
  const std::vector<Case> cases = {
      {"returns", [] {}, ""},
      {"runtime_error", [] { throw std::runtime_error("disk on fire"); },
       "worker: std::runtime_error: disk on fire"},
      {"not an exception class", [] { throw CustomFault(); },
       "worker: (anonymous namespace)::CustomFault"},
      {"int", [] { throw 42; }, "worker: int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    bool caught = platform::RunGuarded("worker", c.fn);
    // Log lines have to reach stdout before the capture ends, or the searches below would miss
    // them.
    vlog::Flush();
    std::string out = testing::internal::GetCapturedStdout();
    if (c.description.empty()) {
      EXPECT_FALSE(caught);
      EXPECT_EQ(out.find("[EROR]"), std::string::npos) << out;
      continue;
    }
    EXPECT_TRUE(caught);
    // The newline in the search text pins the end of the description: "worker: int" must have
    // nothing after it.
    size_t err = out.find("[EROR] " + c.description + "\n");
    size_t crit = out.find("[CRIT] thread ");
    ASSERT_NE(err, std::string::npos) << out;
    ASSERT_NE(crit, std::string::npos) << out;
    // The short error line comes first, then the long dump. The search for "[current]" starts at
    // the dump, so text before it does not count.
    EXPECT_LT(err, crit);
    EXPECT_NE(out.find("[current]", crit), std::string::npos);
  }
}

TEST(FaultGuard, DumpShowsEveryThreadByName) {
  ParkedThreads parked(2, "vl-parked");
  ParkedThreads mute(1, "vl-mute", /*block_dump_signal=*/true);
  std::string dump = fault_test::DumpFromKnownFrame();

  // Both parked threads answer with their own frames; the one that blocks the
  // signal is named as not answering, and the dump still comes back.
  size_t first = dump.find("(vl-parked):\n");
  ASSERT_NE(first, std::string::npos) << dump;
  // Both threads share one name, so the second search starts one character past the first hit and
  // has to find another entry.
  EXPECT_NE(dump.find("(vl-parked):\n", first + 1), std::string::npos) << dump;
  EXPECT_NE(dump.find("ParkHere"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(vl-mute): did not answer\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[current]:\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("fault_test::DumpFromKnownFrame"), std::string::npos) << dump;
}

TEST(FaultGuard, DumpIsCutAtLimit) {
  ParkedThreads many(150, "vl-many");
  // A limit of 1 << 24 bytes (16 MiB) leaves room for the whole dump. The assertion below proves
  // that 150 threads exceed the default limit, without which the cut would not be tested.
  std::string full = platform::DumpAllThreadStacks(1 << 24);
  ASSERT_GT(full.size(), platform::kStackDumpLimit);
  std::string cut = platform::DumpAllThreadStacks();
  EXPECT_EQ(cut.size(), platform::kStackDumpLimit);
  // Only the first lines are compared: the cut takes the end and keeps the start.
  EXPECT_EQ(full.substr(0, full.find('\n')), cut.substr(0, cut.find('\n')));
}

}  // namespace
