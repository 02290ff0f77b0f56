// Process-wide levelled logger.
//
// Every thread may log. A call formats nothing unless some writer takes the
// record's level; the record is then handed to each writer's queue (see
// LogQueue.h: a full queue makes the caller wait, unless the caller is a
// thread that must not wait for output, whose record is dropped and counted).
// Until logging is configured (LogConfig.h) the process has one console
// writer at DEBUG.
//
// Use the macros: LOG_INFO("text") writes the text unchanged (a '%' stays a
// '%'); LOG_INFOF("fmt", args...) formats printf-style.
//
// No record is longer than kRecordMax bytes (its source and message): a
// longer message is cut on a character boundary and ends with
// "...(record cut, N more bytes)", N the count of message bytes left out, so
// that a text which embeds outside input is bounded whatever its caller
// did. Outside text itself is quoted with Quote (Quote.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlog {

enum class Level { FINEST = 0, FINE, DEBUG, TRACE, INFO, WARNING, ERROR, CRITICAL };

inline constexpr size_t kRecordMax = 4096;

// True when at least one writer takes records of this level.
bool Enabled(Level level);

// Logs an already formatted message. `func` is the qualified name of the
// calling operation and `line` its source line.
void Write(Level level, const char* func, int line, std::string_view message);

// printf-style variant of Write.
void Writef(Level level, const char* func, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// Logs a long multi-line text of the system's own (a stack dump) as several
// records that each hold whole lines where they can, so that none is cut.
void WriteLines(Level level, const char* func, int line, std::string_view text);

// Writes `text` to the standard output as it stands (a line end is added
// when it has none), through a queue of its own: the caller never waits for
// the output. When 32 lines wait, the line is dropped and counted, and
// "N output lines dropped" follows once they are written.
void Print(std::string_view text);

// While one lives, the calling thread must not wait for output (an I/O
// thread of a server): its records and printed lines are dropped and
// counted when their queue is full. Scopes nest.
class OutputMustNotWait {
 public:
  OutputMustNotWait();
  ~OutputMustNotWait();
  OutputMustNotWait(const OutputMustNotWait&) = delete;
  OutputMustNotWait& operator=(const OutputMustNotWait&) = delete;
};

// False on a thread inside an OutputMustNotWait scope.
bool OutputMayWait();

// Blocks until every record and printed line queued so far has been written.
void Flush();

// Writes every queued record, then closes every writer (an xml log gets its
// closing tag) and turns logging off; later records are dropped. Used once,
// as the process ends.
void Close();

}  // namespace vlog

#define VL_LOG_AT(level, text)                                                   \
  do {                                                                           \
    if (::vlog::Enabled(level)) ::vlog::Write(level, __PRETTY_FUNCTION__, __LINE__, (text)); \
  } while (0)
#define VL_LOGF_AT(level, ...)                                                   \
  do {                                                                           \
    if (::vlog::Enabled(level)) ::vlog::Writef(level, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__); \
  } while (0)

#define LOG_FINEST(text) VL_LOG_AT(::vlog::Level::FINEST, text)
#define LOG_FINE(text) VL_LOG_AT(::vlog::Level::FINE, text)
#define LOG_DEBUG(text) VL_LOG_AT(::vlog::Level::DEBUG, text)
#define LOG_TRACE(text) VL_LOG_AT(::vlog::Level::TRACE, text)
#define LOG_INFO(text) VL_LOG_AT(::vlog::Level::INFO, text)
#define LOG_WARNING(text) VL_LOG_AT(::vlog::Level::WARNING, text)
#define LOG_ERROR(text) VL_LOG_AT(::vlog::Level::ERROR, text)
#define LOG_CRITICAL(text) VL_LOG_AT(::vlog::Level::CRITICAL, text)

#define LOG_FINESTF(...) VL_LOGF_AT(::vlog::Level::FINEST, __VA_ARGS__)
#define LOG_FINEF(...) VL_LOGF_AT(::vlog::Level::FINE, __VA_ARGS__)
#define LOG_DEBUGF(...) VL_LOGF_AT(::vlog::Level::DEBUG, __VA_ARGS__)
#define LOG_TRACEF(...) VL_LOGF_AT(::vlog::Level::TRACE, __VA_ARGS__)
#define LOG_INFOF(...) VL_LOGF_AT(::vlog::Level::INFO, __VA_ARGS__)
#define LOG_WARNINGF(...) VL_LOGF_AT(::vlog::Level::WARNING, __VA_ARGS__)
#define LOG_ERRORF(...) VL_LOGF_AT(::vlog::Level::ERROR, __VA_ARGS__)
#define LOG_CRITICALF(...) VL_LOGF_AT(::vlog::Level::CRITICAL, __VA_ARGS__)
