// Fault guard for the top of a thread or of one unit of work.
//
// RunGuarded calls the operation and catches every C++ exception that escapes
// it. A caught fault is logged at the ERROR level as "<what>: <description>",
// then the call stacks of all threads of the process are logged at the
// CRITICAL level (at most kStackDumpLimit bytes, see StackDump.h, in records
// of whole lines that stay within the log's record limit). The guard
// itself never throws. Hardware faults (SIGSEGV and the like) are not
// recovered: they end the process as usual.
//
// Safe to use from any number of threads at once.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Runs `fn` and catches every C++ exception that escapes it, logging
// nothing; true, with `*description` set to "<type>: <message>" (or the type
// alone), when one escaped. The building block of the guards.
bool RunCatching(const std::function<void()>& fn, std::string* description);

// Runs `fn`; returns true when a fault was caught (and logged), false when
// `fn` returned normally. `what` names the operation in the error record.
bool RunGuarded(const char* what, const std::function<void()>& fn);

// Runs `fn` the same way, but writes a caught fault to standard error instead
// of the log: "<what>: <description>", then the calling thread's stack, one
// frame a line. For faults of one request, where the server goes on.
bool RunGuardedToStderr(const char* what, const std::function<void()>& fn);

}  // namespace platform
