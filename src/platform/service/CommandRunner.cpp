/*
 * Adapts RunProgram to the CommandRunner interface with one number for both endings: exit status 3
 * gives 3, death by signal 9 gives 137.
 */
#include "platform/service/CommandRunner.h"

#include "platform/process/Spawn.h"

namespace platform {
namespace {

class ProgramRunner : public CommandRunner {
 public:
  Error Run(const std::string& program, const std::vector<std::string>& args,
            int* exit_code) override {
    ProgramResult result;
    Error err = RunProgram(program, args, &result);
    // *exit_code is untouched here, so callers test the error first.
    if (err) return err;
    *exit_code = result.exited ? result.exit_code : 128 + result.exit_code;
    return Error();
  }
};

}  // namespace

std::shared_ptr<CommandRunner> NewProgramRunner() { return std::make_shared<ProgramRunner>(); }

}  // namespace platform
