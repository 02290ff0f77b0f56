// ConsoleLogWriter: each record as one line on the standard output,
// "[mm/dd/yy hh:mm:ss] [LEVL] message". No format of its own.
#pragma once

#include "platform/log/LogWriter.h"

namespace vlog {

class ConsoleLogWriter : public LogWriter {
 public:
  void WriteRecord(const LogRecord& rec) override;
};

}  // namespace vlog
