// Starting an external program and waiting for it.
//
// The program is started by path with an argument vector (never through a
// shell), its standard streams on /dev/null (its output may be kept instead), no other descriptor of the
// service open but those the caller passes (ProgramOptions::pass_fds), default signal handling and an empty signal mask, in a
// process group of its own, and with the open-file limit the service had at
// start (the service raises its own; a tool must not inherit that). The
// runner sets these in the child between fork and exec, so the program never
// runs a single instruction without them. Options may lower the program's CPU
// and I/O priority, give it a time limit, or let another thread end it; an
// ended program is killed with its whole process group. Safe to call from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform {

struct ProgramResult {
  bool exited = false;     // ended normally (else killed by a signal)
  int exit_code = -1;      // exit status when exited, else the signal number
  bool timed_out = false;  // killed because it passed its time limit
  bool cancelled = false;  // killed because one of the caller's cancel flags was set
  bool output_overflow = false;  // killed because it wrote more than ProgramOptions::output_limit
};

struct ProgramOptions {
  std::string folder;  // the program's current folder; empty: the service's own
  // Nice 10 (never a higher priority than the service's own) and, where the
  // kernel offers it, the idle I/O class.
  bool background = false;
  // Milliseconds the program may run before it is killed; 0: no limit.
  int64_t time_limit_ms = 0;
  // When set and it becomes true, the program is killed (seen within 50 ms).
  const std::atomic<bool>* cancel = nullptr;
  // A second flag that does the same (a caller's own stop beside the
  // service's).
  const std::atomic<bool>* also_cancel = nullptr;
  // The program's soft open-file limit; 0: the service's limit at start.
  uint64_t open_file_limit = 0;
  // Open descriptors of the caller that the program receives, the first as
  // its descriptor kFirstPassedFd, the next one above, and so on (it may
  // open "/dev/fd/3" to read the file the caller opened). The caller's
  // descriptors stay open and unchanged.
  std::vector<int> pass_fds;
  // When set, the program's standard output is kept here (its standard input
  // and error stay on /dev/null), at most `output_limit` bytes: a program
  // that writes more is killed with its group (output_overflow), and what
  // came before the limit stays.
  std::string* output = nullptr;
  size_t output_limit = 1 << 20;
};

// The descriptor number under which a program receives pass_fds[0].
inline constexpr int kFirstPassedFd = 3;

// Runs `program` with `args` (not including the program itself as argv[0];
// argv[0] is `program`). An error means it could not be started or waited
// for; a program that ran and failed (or was killed) is reported through
// `result`.
Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                 ProgramResult* result);

// The same, with the program started in `folder` as its current folder (the
// service's own current folder when `folder` is empty).
Error RunProgramIn(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& args, ProgramResult* result);

// The same, with every option.
Error RunProgramWith(const ProgramOptions& options, const std::string& program,
                     const std::vector<std::string>& args, ProgramResult* result);

}  // namespace platform
