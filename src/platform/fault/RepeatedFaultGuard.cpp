/*
 * Runs a unit of work and thins out the reports of its faults by kind. Run passes a caught
 * description to Report, which looks up the kind, gathers Facts, lets Decide choose, and then
 * records what it writes for the next decision. This state has no lock, so calls must not overlap.
 */
#include "platform/fault/RepeatedFaultGuard.h"

#include <algorithm>
#include <utility>

#include "platform/fault/FaultGuard.h"
#include "platform/fault/StackDump.h"
#include "platform/log/Log.h"

namespace platform {

RepeatedFaultGuard::Action RepeatedFaultGuard::Decide(const Facts& facts) {
  if (facts.known && facts.since_line < kInterval) return Action::kNothing;
  if (facts.lines_in_window >= kMaxLinesPerWindow) return Action::kNothing;
  // A dump held back by a recent one stays owed. If kind A dumps at 0 s and B first comes at 10 s,
  // B gets a line only; B again at 70 s gets a line and its dump.
  if (!facts.dumped && (!facts.any_dump || facts.since_dump >= kInterval)) return Action::kLineAndDump;
  return Action::kLine;
}

RepeatedFaultGuard::RepeatedFaultGuard(std::string what, Clock clock)
    : what_(std::move(what)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

bool RepeatedFaultGuard::Run(const std::function<void()>& fn) {
  std::string description;
  if (!RunCatching(fn, &description)) return false;
  // Reported outside the handler so that a throwing log call cannot escape.
  try {
    Report(description);
  } catch (...) {
  }
  return true;
}

void RepeatedFaultGuard::Report(const std::string& description) {
  const auto now = clock_();
  // The window opens at the first fault after the last one ran out, not on a fixed beat.
  if (!window_open_ || now - window_start_ >= kInterval) {
    window_open_ = true;
    window_start_ = now;
    lines_in_window_ = 0;
  }
  // Only the lookup uses the cut text; the logged line carries the full description.
  const std::string key = description.substr(0, kKindBytes);
  auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.description == key; });
  Facts facts;
  facts.known = it != kinds_.end();
  if (facts.known) {
    // Read before the rotate, after which `it` points at another kind.
    facts.dumped = it->dumped;
    facts.since_line = now - it->last_line;
    std::rotate(kinds_.begin(), it, it + 1);  // now the most recently caught
  } else {
    // The back is the kind caught longest ago. Its count of left out faults and its dump mark go
    // with it.
    if (kinds_.size() == kMaxKinds) kinds_.pop_back();
    kinds_.insert(kinds_.begin(), Kind{key, {}, false, 0});
  }
  facts.any_dump = any_dump_;
  facts.since_dump = now - last_dump_;
  facts.lines_in_window = lines_in_window_;
  Kind& kind = kinds_.front();

  const Action action = Decide(facts);
  if (action == Action::kNothing) {
    ++kind.left_out;
    return;
  }
  std::string line = what_ + ": " + description;
  if (kind.left_out > 0) line += " (" + std::to_string(kind.left_out) + " more since the last record)";
  // The state changes before the log call, so a line whose logging throws still counts as written
  // and is not tried again at the next pass.
  kind.left_out = 0;
  kind.last_line = now;
  ++lines_in_window_;
  LOG_ERROR(line);
  if (action == Action::kLineAndDump) {
    kind.dumped = true;
    any_dump_ = true;
    last_dump_ = now;
    LOG_CRITICAL(DumpAllThreadStacks(kStackDumpLimit));
  }
}

}  // namespace platform
