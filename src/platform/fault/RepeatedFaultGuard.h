// RepeatedFaultGuard: the fault guard for one unit of work that a thread runs
// again and again (one pass of a loop that must never stop).
//
// Run calls the unit and catches every C++ exception that escapes it, so the
// caller's loop goes on. What a caught fault writes to the log is bounded,
// whatever the pass rate: a fault is known by its description
// ("<type>: <message>", see RunCatching). The first time a kind of fault is
// caught, "<what>: <description>" is logged at the ERROR level followed by
// the stack dump of all threads at the CRITICAL level, as RunGuarded does.
// The same kind caught again writes one ERROR line a minute at most, ending
// in " (N more since the last record)" when N of its faults were left out,
// and never a second dump. Across all kinds at most one dump and
// kMaxLinesPerWindow lines are written a minute. The guard remembers the
// kMaxKinds kinds it saw last; an older kind counts as new again.
//
// Time comes from an injected clock, so tests step through minutes without
// waiting. One thread owns a guard and makes every call; the guard itself
// never throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class RepeatedFaultGuard {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Duration = std::chrono::steady_clock::duration;

  // The shortest time between two lines of one kind, and between two dumps.
  static constexpr Duration kInterval = std::chrono::minutes(1);
  static constexpr size_t kMaxKinds = 8;
  static constexpr int kMaxLinesPerWindow = 8;  // lines of all kinds per minute
  // Longer descriptions are told apart by this many leading bytes.
  static constexpr size_t kKindBytes = 1024;

  enum class Action { kNothing, kLine, kLineAndDump };

  // What is known about a fault just caught.
  struct Facts {
    bool known = false;          // its kind was caught before and is remembered
    bool dumped = false;         // the dump for its kind was written
    Duration since_line{};       // since its kind's last line (when known)
    bool any_dump = false;       // a dump of any kind was written before
    Duration since_dump{};       // since that dump (when any_dump)
    int lines_in_window = 0;     // lines of all kinds written in this minute
  };

  // The rule: a known kind whose last line is less than a minute old writes
  // nothing; nor does any fault once this minute's lines are used up; else a
  // line, with the dump when its kind has none yet and no dump is less than
  // a minute old.
  static Action Decide(const Facts& facts);

  // `what` names the unit in every line; an empty `clock` is steady_clock.
  explicit RepeatedFaultGuard(std::string what, Clock clock = nullptr);

  // Runs `fn`; true when a fault was caught (and reported as above).
  bool Run(const std::function<void()>& fn);

 private:
  struct Kind {
    std::string description;                // at most kKindBytes
    std::chrono::steady_clock::time_point last_line{};
    bool dumped = false;
    int64_t left_out = 0;                   // faults not logged since the last line
  };

  void Report(const std::string& description);

  std::string what_;
  Clock clock_;
  std::vector<Kind> kinds_;  // most recently caught first
  bool any_dump_ = false;
  std::chrono::steady_clock::time_point last_dump_{};
  std::chrono::steady_clock::time_point window_start_{};
  bool window_open_ = false;
  int lines_in_window_ = 0;
};

}  // namespace platform
