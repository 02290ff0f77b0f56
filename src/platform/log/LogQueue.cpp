#include "platform/log/LogQueue.h"

namespace vlog {

LogQueue::LogQueue(std::unique_ptr<LogWriter> writer) : writer_(std::move(writer)) {
  thread_ = std::thread([this] { Run(); });
}

LogQueue::~LogQueue() { Stop(); }

void LogQueue::Push(LogRecord rec) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return stopping_ || queue_.size() < kCapacity; });
  if (stopping_) return;
  queue_.push_back(std::move(rec));
  changed_.notify_all();
}

void LogQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopped_; });
}

void LogQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    std::lock_guard<std::mutex> join_once(join_mu_);
    if (thread_.joinable()) thread_.join();
  }
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  changed_.notify_all();
}

void LogQueue::Run() {
  for (;;) {
    LogRecord rec;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;  // stopping and nothing left
      rec = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    writer_->WriteRecord(rec);
    {
      std::lock_guard<std::mutex> lock(mu_);
      busy_ = false;
      changed_.notify_all();
    }
  }
  writer_->Close();
}

}  // namespace vlog
