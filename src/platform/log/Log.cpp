#include "platform/log/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <shared_mutex>

#include "platform/log/ConsoleLogWriter.h"
#include "platform/log/LogFormat.h"
#include "platform/log/LogQueue.h"
#include "platform/log/Logger.h"
#include "platform/log/Quote.h"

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

// The marker's longest form: "...(record cut, " 20 digits " more bytes)".
constexpr size_t kCutMarkerMax = 16 + 20 + 12;

// Sets *out to `message`, cut so that `source_size` bytes of source and the
// message stay within kRecordMax bytes.
void CutMessage(size_t source_size, std::string_view message, std::string* out) {
  const size_t room = kRecordMax > source_size ? kRecordMax - source_size : 0;
  if (message.size() <= room) {
    out->assign(message.data(), message.size());
    return;
  }
  const size_t keep = CharBoundary(message, room > kCutMarkerMax ? room - kCutMarkerMax : 0);
  out->reserve(keep + kCutMarkerMax);
  out->assign(message.data(), keep);
  out->append("...(record cut, ");
  out->append(std::to_string(message.size() - keep));
  out->append(" more bytes)");
}

thread_local int t_noWait = 0;  // depth of OutputMustNotWait scopes on this thread

// Writes each line's text to the standard output as it stands.
class StdoutTextWriter : public LogWriter {
 public:
  void WriteRecord(const LogRecord& rec) override {
    std::fwrite(rec.message.data(), 1, rec.message.size(), stdout);
    if (rec.message.empty() || rec.message.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
  }
};

// Made on first use and never destroyed, like the logger's state.
LogQueue& PrintQueue() {
  static LogQueue* queue = new LogQueue(std::make_unique<StdoutTextWriter>(), "output lines");
  return *queue;
}

std::atomic<bool> g_printed{false};  // PrintQueue exists

}  // namespace

OutputMustNotWait::OutputMustNotWait() { ++t_noWait; }
OutputMustNotWait::~OutputMustNotWait() { --t_noWait; }
bool OutputMayWait() { return t_noWait == 0; }

void Print(std::string_view text) {
  LogRecord rec;
  rec.message.assign(text.data(), text.size());
  PrintQueue().Push(std::move(rec), /*mayWait=*/false);
  g_printed.store(true, std::memory_order_release);
}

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
  CutMessage(rec.source.size(), message, &rec.message);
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

void WriteLines(Level level, const char* func, int line, std::string_view text) {
  // Pieces well below the limit, so that the source always fits beside them.
  constexpr size_t kPiece = kRecordMax / 4 * 3;
  while (!text.empty()) {
    size_t n = text.size();
    if (n > kPiece) {
      const size_t end = text.rfind('\n', kPiece - 1);
      n = end != std::string_view::npos ? end + 1 : CharBoundary(text, kPiece);
      if (n == 0) n = kPiece;
    }
    std::string_view piece = text.substr(0, n);
    if (n < text.size() && piece.back() == '\n') piece.remove_suffix(1);  // each record is written with a line end
    Write(level, func, line, piece);
    text.remove_prefix(n);
  }
}

void Flush() {
  LoggerState& s = State();
  std::vector<std::shared_ptr<LogQueue>> queues;
  {
    std::shared_lock<std::shared_mutex> lock(s.mu);
    for (const auto& f : s.filters) queues.push_back(f.queue);
  }
  for (auto& q : queues) q->Drain();
  if (g_printed.load(std::memory_order_acquire)) PrintQueue().Drain();
  std::fflush(stdout);
}

void Close() {
  InstallFilters({});  // stops each replaced queue: it writes what it holds, then closes its writer
  if (g_printed.load(std::memory_order_acquire)) PrintQueue().Drain();
  std::fflush(stdout);
}

}  // namespace vlog
