/*
 * Formats the whole record before one fwrite, then flushes so the line does not linger in stdio's
 * buffer.
 */
#include "platform/log/ConsoleLogWriter.h"

#include <cstdio>

#include "platform/log/LogFormat.h"

namespace vlog {

void ConsoleLogWriter::WriteRecord(const LogRecord& rec) {
  std::string line = FormatConsoleRecord(rec);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vlog
