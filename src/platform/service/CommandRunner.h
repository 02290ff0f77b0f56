// Runs the service manager's command-line tool.
//
// An interface so that tests replace the real programs with a fake that
// records the calls. Implementations are called from one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs `program` (an absolute path, no shell) with `args`. On success
  // *exit_code holds the program's exit status, or 128 plus the signal number
  // that ended it. An error means the program could not be run at all.
  virtual Error Run(const std::string& program, const std::vector<std::string>& args,
                    int* exit_code) = 0;
};

// The real runner: RunProgram, standard streams on /dev/null.
std::shared_ptr<CommandRunner> NewProgramRunner();

}  // namespace platform
