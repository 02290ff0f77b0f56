// LogQueue: a writer fed through a bounded queue by a thread of its own.
//
// Push hands a record over and returns; when 32 records wait, the caller
// waits until the writer has taken one. Records are written in push order.
// Drain waits until every record pushed so far is written. Stop drains,
// closes the writer and ends the thread; later pushes are dropped. The
// destructor stops. All methods are safe from any thread except the queue's
// own (the writer never logs).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/log/LogWriter.h"

namespace vlog {

class LogQueue {
 public:
  static constexpr size_t kCapacity = 32;

  explicit LogQueue(std::unique_ptr<LogWriter> writer);
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  void Push(LogRecord rec);
  void Drain();
  void Stop();

 private:
  void Run();

  std::unique_ptr<LogWriter> writer_;  // touched only by thread_
  std::mutex mu_;                      // guards queue_, busy_, stopping_, stopped_
  std::condition_variable changed_;
  std::deque<LogRecord> queue_;
  bool busy_ = false;      // the thread is writing a record it took
  bool stopping_ = false;  // no more pushes; the thread ends once the queue is empty
  bool stopped_ = false;   // Stop has joined the thread
  std::mutex join_mu_;  // serialises joining thread_ when several threads stop
  std::thread thread_;
};

}  // namespace vlog
