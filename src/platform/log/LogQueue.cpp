/*
 * Moves records from logging threads to one writing thread through a bounded deque. Push adds at
 * the back, Run takes from the front and writes, and Drain and Stop wait for Run to catch up.
 * Pushers, Run and Drain share one condition variable, hence notify_all: waking a single thread
 * could pick one whose predicate is still false.
 */
#include "platform/log/LogQueue.h"

#include <chrono>

namespace vlog {

LogQueue::LogQueue(std::unique_ptr<LogWriter> writer, std::string what)
    : writer_(std::move(writer)), what_(std::move(what)) {
  thread_ = std::thread([this] { Run(); });
}

LogQueue::~LogQueue() { Stop(); }

void LogQueue::Push(LogRecord rec) { Push(std::move(rec), OutputMayWait()); }

void LogQueue::Push(LogRecord rec, bool mayWait) {
  std::unique_lock<std::mutex> lock(mu_);
  // Once stopping, a record skips this branch, passes the wait at once and is discarded uncounted.
  if (!stopping_ && queue_.size() >= kCapacity && !mayWait) {
    ++dropped_;
    return;
  }
  changed_.wait(lock, [this] { return stopping_ || queue_.size() < kCapacity; });
  if (stopping_) return;
  queue_.push_back(std::move(rec));
  changed_.notify_all();
}

void LogQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  // busy_ covers a record popped but not yet written, dropped_ a count still owed to the writer.
  changed_.wait(lock, [this] { return (queue_.empty() && !busy_ && dropped_ == 0) || stopped_; });
}

size_t LogQueue::Dropped() {
  std::lock_guard<std::mutex> lock(mu_);
  return dropped_;
}

void LogQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    changed_.notify_all();
  }
  // mu_ is released before the join because Run needs it to empty the queue; a thread cannot join
  // itself.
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
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty() || dropped_ != 0; });
      if (!queue_.empty()) {
        rec = std::move(queue_.front());
        queue_.pop_front();
      } else if (dropped_ != 0) {
        // Drained after a drop: the count goes out before anything newer.
        rec.level = Level::WARNING;
        rec.created = std::chrono::system_clock::now();
        rec.source = "vlog";
        rec.message = std::to_string(dropped_) + " " + what_ + " dropped";
        dropped_ = 0;
      } else {
        break;  // stopping and nothing left
      }
      // Set under the same lock as the pop, so Drain cannot see an empty queue and an idle thread
      // in between.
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
