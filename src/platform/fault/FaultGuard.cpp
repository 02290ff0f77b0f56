/*
 * Turns C++ exceptions that escape a callable into text and reports them, either to the log or to
 * standard error. RunCatching does the catching and is the base of both guards: they return false
 * at once when it caught nothing, and otherwise report after its handler has ended. What the
 * reporting itself throws is dropped, so the caller still gets true.
 */
#include "platform/fault/FaultGuard.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

#include <exception>
#include <string>
#include <typeinfo>

#include "platform/fault/StackDump.h"
#include "platform/log/Log.h"

namespace platform {
namespace {

// The exception currently being handled, as text: its type and message.
std::string DescribeCurrentException() {
  // The runtime knows the type even of a thrown int or other class outside std::exception; for a
  // foreign exception it gives null and the default text stays.
  std::type_info* type = abi::__cxa_current_exception_type();
  std::string type_name = "unknown exception";
  if (type != nullptr) {
    int status = 0;
    // The demangled name is a malloc buffer: it is copied into type_name, then freed. On failure
    // it is null, which free accepts.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    type_name = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::free(demangled);
  }
  // Rethrowing lets the catch clauses pick out std::exception, the source of a message. This needs
  // an exception in flight: without one, a bare throw ends the process.
  try {
    throw;
  } catch (const std::exception& e) {
    return type_name + ": " + e.what();
  } catch (...) {
    return type_name;
  }
}

}  // namespace

bool RunCatching(const std::function<void()>& fn, std::string* description) {
  try {
    fn();
    return false;
  } catch (...) {
    try {
      *description = DescribeCurrentException();
    } catch (...) {
      *description = "unknown exception";
    }
  }
  return true;
}

namespace {

void ReportFault(const char* what, const std::string& description) {
  LOG_ERRORF("%s: %s", what, description.c_str());
  // The stack is already unwound to the guard here, so this thread's block shows who called the
  // guard, not where the throw happened.
  std::string dump = DumpAllThreadStacks(kStackDumpLimit);
  // In several records of whole lines: a record of its own would be cut.
  if (vlog::Enabled(vlog::Level::CRITICAL)) vlog::WriteLines(vlog::Level::CRITICAL, __PRETTY_FUNCTION__, __LINE__, dump);
}

}  // namespace

bool RunGuarded(const char* what, const std::function<void()>& fn) {
  std::string description;
  if (!RunCatching(fn, &description)) return false;
  // Reported outside the handler so that a throwing log call cannot escape.
  try {
    ReportFault(what, description);
  } catch (...) {
  }
  return true;
}

bool RunGuardedToStderr(const char* what, const std::function<void()>& fn) {
  std::string description;
  if (!RunCatching(fn, &description)) return false;
  try {
    // Gathered into one string and written by one fwrite, so that reports of several threads do
    // not mix line by line.
    std::string text = std::string(what) + ": " + description + "\n";
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i) {
      text += names != nullptr ? names[i] : "?";
      text += '\n';
    }
    // backtrace_symbols returns one block holding the array and its strings, so a single free
    // releases both.
    std::free(names);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
  }
  return true;
}

}  // namespace platform
