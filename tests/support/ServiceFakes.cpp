/*
 * Run joins the arguments into one string, logs the call, and then lets a programmed failure or
 * exit code answer before the modelled unit state is touched.
 */
#include "support/ServiceFakes.h"

namespace testutil {

std::vector<std::string> FakeSystemctl::Commands() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.substr(c.find(' ') + 1));
  return out;
}

Error FakeSystemctl::Run(const std::string& program, const std::vector<std::string>& args,
                         int* exit_code) {
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  calls_.push_back(program + " " + command);
  if (unrunnable_.count(command)) return Errorf("start %s: No such file or directory", program.c_str());
  auto it = exits_.find(command);
  if (it != exits_.end()) {
    *exit_code = it->second;
    return Error();
  }
  *exit_code = 0;
  const std::string verb = args.empty() ? "" : args[0];
  if (verb == "start") {
    active_ = true;
  } else if (verb == "stop") {
    stopping_ = stop_lag_;
  } else if (verb == "is-active") {
    // With a lag of 2 on an active unit, two queries after the stop still give 0; the third finds
    // the count at 0 and gives 3.
    if (stopping_ == 0) {
      active_ = false;
      stopping_ = -1;
    } else if (stopping_ > 0) {
      --stopping_;
    }
    *exit_code = active_ ? 0 : 3;
  }
  return Error();
}

}  // namespace testutil
