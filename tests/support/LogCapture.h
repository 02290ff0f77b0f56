// LogCapture: while alive, every log record of every level (FINEST upward)
// goes to memory instead of the configured writers; logging is turned off
// again on destruction. One capture at a time per test process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/log/LogRecord.h"

namespace testutil {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The records so far (after draining the queue).
  std::vector<vlog::LogRecord> Records();
  // Messages at exactly `level`.
  std::vector<std::string> Messages(vlog::Level level);
  // True when some record at `level` has exactly this message.
  bool Has(vlog::Level level, const std::string& message);
  void Clear();

  struct Store {
    std::mutex mu;  // guards records
    std::vector<vlog::LogRecord> records;
  };

 private:
  std::shared_ptr<Store> store_;
};

}  // namespace testutil
