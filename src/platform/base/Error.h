// Error: the error value that operations return beside their results.
//
// An empty Error means success; otherwise it carries the text that callers log
// or pass on to clients. Errors are plain values: cheap to copy, never thrown.
// Every returned Error is looked at: dropping one needs an explicit (void) and
// a comment giving the reason.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)), failed_(true) {}

  static Error Ok() { return Error(); }

  bool ok() const { return !failed_; }
  // True when this holds a failure, so `if (err)` reads like "if there was an error".
  explicit operator bool() const { return failed_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

// Builds an Error from a printf-style format.
Error Errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
