// Starting an external program and waiting for it.
//
// The program is started by path with an argument vector (never through a
// shell), its standard streams on /dev/null and no other descriptor of the
// service open, and waited for without a time limit. Safe to call from any
// thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform {

struct ProgramResult {
  bool exited = false;  // ended normally (else killed by a signal)
  int exit_code = -1;   // exit status when exited, else the signal number
};

// Runs `program` with `args` (not including the program itself as argv[0];
// argv[0] is `program`). An error means it could not be started or waited
// for; a program that ran and failed is reported through `result`.
Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                 ProgramResult* result);

// The same, with the program started in `folder` as its current folder (the
// service's own current folder when `folder` is empty).
Error RunProgramIn(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& args, ProgramResult* result);

}  // namespace platform
