/*
 * Builds Error values from printf-style text and from errno numbers; those of Errorf are
 * kInternal, while SystemError takes its code from ErrnoCode.
 */
#include "platform/base/Error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

Error Errorf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  // Measuring uses up an argument list, so the copy is measured and ap is kept for the real write.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    // The extra byte is the terminating null, which lands on the string's own.
    std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  }
  va_end(ap);
  return Error(std::move(text));
}

ErrorCode ErrnoCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ErrorCode::kNotFound;
    case EEXIST:
    case ENOTEMPTY:
      return ErrorCode::kConflict;
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return ErrorCode::kUnavailable;
    case EBUSY:
    case EAGAIN:
      return ErrorCode::kBusy;
    default:
      return ErrorCode::kInternal;
  }
}

Error SystemError(std::string message, int err) {
  return Error(ErrnoCode(err), std::move(message), std::strerror(err));
}
