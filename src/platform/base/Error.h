// Error: the error value that operations return beside their results.
//
// An empty Error means success; otherwise it carries the text that callers log
// or pass on to clients, a small code that says what kind of fault it is, and
// the reason: the fault in words for people without the operation and the
// names it was about (the system's own words for a failed system call, a
// rule's refusal without the operation's name); it is the whole text unless
// the place that knew the fault set it. Callers decide by the code and show
// the reason; no caller looks at the words. Errors are plain values: cheap to
// copy, never thrown. Every returned Error is looked at: dropping one needs
// an explicit (void) and a comment giving the reason.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What kind of fault an Error is, set where the fault is known. Every failure
// without a code of its own is kInternal.
enum class ErrorCode : uint8_t {
  kNone,         // success
  kNotFound,     // what was asked for is not there
  kBadInput,     // the request itself is wrong: asking again as it is fails again
  kConflict,     // the request contradicts the present state (a name in use, ...)
  kBusy,         // not now: something in progress holds it; asking later may succeed
  kUnavailable,  // a resource outside (a disk, a peer, a tool) cannot be used
  kInternal,     // anything else
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : Error(ErrorCode::kInternal, std::move(message)) {}
  Error(ErrorCode code, std::string message, std::string reason = std::string())
      : message_(std::move(message)),
        reason_(std::move(reason)),
        code_(code == ErrorCode::kNone ? ErrorCode::kInternal : code) {}

  static Error Ok() { return Error(); }

  bool ok() const { return code_ == ErrorCode::kNone; }
  // True when this holds a failure, so `if (err)` reads like "if there was an error".
  explicit operator bool() const { return code_ != ErrorCode::kNone; }
  const std::string& message() const { return message_; }
  ErrorCode code() const { return code_; }
  const std::string& reason() const { return reason_.empty() ? message_ : reason_; }

  // The same fault (code and reason) told in `message`, for a caller that
  // puts its own context around it.
  Error Wrapped(std::string message) const { return Error(code_, std::move(message), reason()); }
  // The same text and reason with `code`.
  Error WithCode(ErrorCode code) const { return Error(code, message_, reason_); }

 private:
  std::string message_;
  std::string reason_;
  ErrorCode code_ = ErrorCode::kNone;
};

// Builds an Error from a printf-style format.
Error Errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The code of a failed system call's errno: kNotFound for a missing file or
// folder, kConflict for one already there, kUnavailable for a full disk, a
// refused access or a peer that does not answer, else kInternal.
ErrorCode ErrnoCode(int err);

// `message` with the code of `err` and the system's words for it as the reason.
Error SystemError(std::string message, int err);
