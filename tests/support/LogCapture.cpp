/*
 * Keeps log records in memory so that tests can look at them. The constructor installs a filter
 * whose CaptureWriter appends to a Store shared with the LogCapture, and the readers flush the log
 * before they copy from it. The destructor installs an empty filter list; it does not put earlier
 * filters back.
 */
#include "support/LogCapture.h"

#include "platform/log/LogWriter.h"
#include "platform/log/Logger.h"

namespace testutil {

namespace {

class CaptureWriter : public vlog::LogWriter {
 public:
  explicit CaptureWriter(std::shared_ptr<LogCapture::Store> store) : store_(std::move(store)) {}
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::lock_guard<std::mutex> lock(store_->mu);
    store_->records.push_back(rec);
  }

 private:
  // Shared ownership keeps the Store valid for as long as the writer exists, even after the
  // LogCapture is gone.
  std::shared_ptr<LogCapture::Store> store_;
};

}  // namespace

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
  std::vector<vlog::LogFilter> filters;
  filters.push_back(vlog::MakeFilter("capture", vlog::Level::FINEST, std::make_unique<CaptureWriter>(store_)));
  vlog::InstallFilters(std::move(filters));
}

LogCapture::~LogCapture() { vlog::InstallFilters({}); }

std::vector<vlog::LogRecord> LogCapture::Records() {
  // Flushed before locking, because WriteRecord needs the same mutex to store a record.
  vlog::Flush();
  std::lock_guard<std::mutex> lock(store_->mu);
  return store_->records;
}

std::vector<std::string> LogCapture::Messages(vlog::Level level) {
  std::vector<std::string> out;
  for (const vlog::LogRecord& r : Records()) {
    if (r.level == level) out.push_back(r.message);
  }
  return out;
}

bool LogCapture::Has(vlog::Level level, const std::string& message) {
  for (const std::string& m : Messages(level)) {
    if (m == message) return true;
  }
  return false;
}

void LogCapture::Clear() {
  // Flushing first keeps records logged before Clear from turning up after it.
  vlog::Flush();
  std::lock_guard<std::mutex> lock(store_->mu);
  store_->records.clear();
}

}  // namespace testutil
