#include "platform/base/Error.h"

#include <cstdarg>
#include <cstdio>

Error Errorf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  }
  va_end(ap);
  return Error(std::move(text));
}
