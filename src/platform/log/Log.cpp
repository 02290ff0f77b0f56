#include "platform/log/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <shared_mutex>

#include "platform/log/ConsoleLogWriter.h"
#include "platform/log/LogFormat.h"
#include "platform/log/Logger.h"

namespace vlog {

namespace {

constexpr int kNoLevel = 8;  // above CRITICAL: nothing is taken

struct LoggerState {
  std::shared_mutex mu;            // guards filters
  std::vector<LogFilter> filters;  // the used filters, in configuration order
  std::atomic<int> min_level{kNoLevel};  // lowest level any filter takes
};

int MinLevel(const std::vector<LogFilter>& filters) {
  int min = kNoLevel;
  for (const auto& f : filters) min = std::min(min, static_cast<int>(f.level));
  return min;
}

// Made on first use and never destroyed, so that logging stays usable while
// other static objects are torn down.
LoggerState& State() {
  static LoggerState* state = [] {
    auto* s = new LoggerState;
    s->filters.push_back(MakeFilter("stdout", Level::DEBUG, std::make_unique<ConsoleLogWriter>()));
    s->min_level = MinLevel(s->filters);
    return s;
  }();
  return *state;
}

}  // namespace

LogFilter MakeFilter(std::string tag, Level level, std::unique_ptr<LogWriter> writer) {
  return LogFilter{std::move(tag), level, std::make_shared<LogQueue>(std::move(writer))};
}

void InstallFilters(std::vector<LogFilter> filters) {
  LoggerState& s = State();
  {
    std::unique_lock<std::shared_mutex> lock(s.mu);
    s.filters.swap(filters);
    s.min_level = MinLevel(s.filters);
  }
  for (auto& f : filters) f.queue->Stop();
}

bool Enabled(Level level) { return static_cast<int>(level) >= State().min_level.load(std::memory_order_relaxed); }

void Write(Level level, const char* func, int line, std::string_view message) {
  LoggerState& s = State();
  if (static_cast<int>(level) < s.min_level.load(std::memory_order_relaxed)) return;
  LogRecord rec;
  rec.level = level;
  rec.created = std::chrono::system_clock::now();
  rec.source = OperationName(func ? func : "") + ":" + std::to_string(line);
  rec.message.assign(message.data(), message.size());
  std::shared_lock<std::shared_mutex> lock(s.mu);
  for (const auto& f : s.filters) {
    if (f.level <= level) f.queue->Push(rec);
  }
}

void Writef(Level level, const char* func, int line, const char* fmt, ...) {
  char small[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(again);
    Write(level, func, line, fmt);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    Write(level, func, line, std::string_view(small, static_cast<size_t>(n)));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  big.resize(static_cast<size_t>(n));
  Write(level, func, line, big);
}

void Flush() {
  LoggerState& s = State();
  std::vector<std::shared_ptr<LogQueue>> queues;
  {
    std::shared_lock<std::shared_mutex> lock(s.mu);
    for (const auto& f : s.filters) queues.push_back(f.queue);
  }
  for (auto& q : queues) q->Drain();
  std::fflush(stdout);
}

void Close() {
  InstallFilters({});  // stops each replaced queue: it writes what it holds, then closes its writer
  std::fflush(stdout);
}

}  // namespace vlog
