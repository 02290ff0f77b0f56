#include "platform/fault/RepeatedFaultGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

using platform::RepeatedFaultGuard;
using Action = RepeatedFaultGuard::Action;
using std::chrono::seconds;

TEST(RepeatedFaultGuardTest, DecisionTable) {
  struct Case {
    const char* name;
    RepeatedFaultGuard::Facts facts;
    Action expected;
  } cases[] = {
      {"first fault of all", {}, Action::kLineAndDump},
      {"new kind, no dump for a minute",
       {.any_dump = true, .since_dump = seconds(60), .lines_in_window = 1}, Action::kLineAndDump},
      {"new kind, a dump 59 s ago", {.any_dump = true, .since_dump = seconds(59), .lines_in_window = 1}, Action::kLine},
      {"repeat within the minute",
       {.known = true, .dumped = true, .since_line = seconds(59), .any_dump = true, .since_dump = seconds(59)},
       Action::kNothing},
      {"repeat a minute on",
       {.known = true, .dumped = true, .since_line = seconds(60), .any_dump = true, .since_dump = seconds(60)},
       Action::kLine},
      {"repeat a minute on, its dump never written",
       {.known = true, .since_line = seconds(60), .any_dump = true, .since_dump = seconds(60)}, Action::kLineAndDump},
      {"repeat a minute on, another kind dumped just now",
       {.known = true, .since_line = seconds(60), .any_dump = true, .since_dump = seconds(1)}, Action::kLine},
      {"new kind, this minute's lines used up",
       {.lines_in_window = RepeatedFaultGuard::kMaxLinesPerWindow}, Action::kNothing},
      {"repeat a minute on, this minute's lines used up",
       {.known = true, .dumped = true, .since_line = seconds(600), .any_dump = true, .since_dump = seconds(600),
        .lines_in_window = RepeatedFaultGuard::kMaxLinesPerWindow},
       Action::kNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(RepeatedFaultGuard::Decide(c.facts), c.expected) << c.name;
}

// A guarded unit run once a second on a stepped clock, for minutes.
class SteppedGuard {
 public:
  SteppedGuard() : guard_("pass", [this] { return now_; }) {}
  // Runs a unit that throws `text` (nothing when empty), then a second passes.
  bool Pass(const std::string& text) {
    bool caught = guard_.Run([&] {
      if (!text.empty()) throw std::runtime_error(text);
    });
    now_ += seconds(1);
    return caught;
  }

 private:
  std::chrono::steady_clock::time_point now_{};
  RepeatedFaultGuard guard_;
};

// The same fault every second for 150 s: one dump, then a line a minute
// counting the ones left out; a different fault gets its own line at once
// and its own dump a minute after the last; a pass without a fault logs
// nothing.
TEST(RepeatedFaultGuardTest, RepeatsAreLoggedOnceAMinuteWithOneDumpPerKind) {
  testutil::LogCapture log;
  SteppedGuard guard;
  EXPECT_FALSE(guard.Pass(""));
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(guard.Pass("no interface list"));  // t = 1 .. 150
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"pass: std::runtime_error: no interface list",
                                      "pass: std::runtime_error: no interface list (59 more since the last record)",
                                      "pass: std::runtime_error: no interface list (59 more since the last record)"}));
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 1u);

  log.Clear();
  EXPECT_TRUE(guard.Pass("socket table full"));  // t = 151: new kind, the last dump 150 s ago
  EXPECT_TRUE(guard.Pass("no interface list"));  // t = 152: 31 s after its last line
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"pass: std::runtime_error: socket table full"}));
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 1u);
}

// Many kinds at once: at most kMaxLinesPerWindow lines and one dump a minute.
TEST(RepeatedFaultGuardTest, ManyKindsStayWithinTheMinuteBound) {
  testutil::LogCapture log;
  SteppedGuard guard;
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(guard.Pass("fault " + std::to_string(i)));  // t = 0 .. 119
  EXPECT_EQ(log.Messages(vlog::Level::ERROR).size(), 2u * RepeatedFaultGuard::kMaxLinesPerWindow);
  EXPECT_EQ(log.Messages(vlog::Level::CRITICAL).size(), 2u);
}

}  // namespace
