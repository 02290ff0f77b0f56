// LogWriter: the sink of one filter (console, file, xml file, socket).
//
// A writer is driven by exactly one thread, that of its LogQueue, so it needs
// no lock of its own. Writers never log: their failures go to the error output.
#pragma once

#include "platform/log/LogRecord.h"

namespace vlog {

class LogWriter {
 public:
  virtual ~LogWriter() = default;
  // Writes one record.
  virtual void WriteRecord(const LogRecord& rec) = 0;
  // Called once, after the last record, before the writer is destroyed.
  virtual void Close() {}
};

}  // namespace vlog
