// A stand-in for systemctl, for tests of the service layer and service control.
//
// It records every call as "<program> <args...>" and models one unit's active
// state: "start" makes it active, "stop" makes it inactive after a number of
// further "is-active" queries (the stop lag). Any command can be made to exit
// with a given status instead, or to fail to run at all.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/service/CommandRunner.h"

namespace testutil {

class FakeSystemctl : public platform::CommandRunner {
 public:
  // `command` is the argument list joined by blanks, e.g. "enable VLService.service".
  void SetExit(const std::string& command, int code) { exits_[command] = code; }
  void FailToRun(const std::string& command) { unrunnable_.insert(command); }
  void SetActive(bool active) { active_ = active; }
  void SetStopLag(int queries) { stop_lag_ = queries; }

  // The calls so far, each "<program> <args...>".
  const std::vector<std::string>& calls() const { return calls_; }
  // The calls with the program left out, each "<args...>".
  std::vector<std::string> Commands() const;

  Error Run(const std::string& program, const std::vector<std::string>& args,
            int* exit_code) override;

 private:
  std::map<std::string, int> exits_;
  std::set<std::string> unrunnable_;
  std::vector<std::string> calls_;
  bool active_ = false;
  int stop_lag_ = 0;
  int stopping_ = -1;  // is-active queries left until a stop completes; -1 when none pending
};

}  // namespace testutil
