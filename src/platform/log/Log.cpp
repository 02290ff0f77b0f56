// Start-up logger: one console writer at DEBUG, written synchronously.
// Replaced by the configured writers once logging is loaded.
#include "platform/log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vlog {
namespace {
std::mutex g_console_mu;  // guards standard output lines of the console writer
}

bool Enabled(Level level) { return level >= Level::DEBUG; }

void Write(Level level, const char* /*func*/, int /*line*/, std::string_view message) {
  static const char* kShort[] = {"FNST", "FINE", "DEBG", "TRAC", "INFO", "WARN", "EROR", "CRIT"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &tm);
  std::lock_guard<std::mutex> lock(g_console_mu);
  std::fprintf(stdout, "[%s] [%s] %.*s\n", stamp, kShort[static_cast<int>(level)],
               static_cast<int>(message.size()), message.data());
}

void Writef(Level level, const char* func, int line, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Write(level, func, line, buf);
}

void Flush() { std::fflush(stdout); }

}  // namespace vlog
