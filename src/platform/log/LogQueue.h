// LogQueue: a writer fed through a bounded queue by a thread of its own.
//
// Push hands a record over and returns. When 32 records wait, a caller that
// may wait (see OutputMustNotWait in Log.h) waits until the writer has taken
// one; a caller that must not wait has its record dropped and counted. Once
// the queue has drained after a drop, the writer gets one record of its own,
// "N <what> dropped" at WARNING, before the next. Records are written in
// push order. Drain waits until every record pushed so far is written. Stop
// drains, closes the writer and ends the thread; later pushes are dropped.
// The destructor stops. All methods are safe from any thread except the
// queue's own (the writer never logs).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/log/LogWriter.h"

namespace vlog {

class LogQueue {
 public:
  static constexpr size_t kCapacity = 32;

  // `what` names the records in the drop count: "log records", "output lines".
  explicit LogQueue(std::unique_ptr<LogWriter> writer, std::string what = "log records");
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Push(rec) waits when the calling thread may wait (OutputMayWait).
  void Push(LogRecord rec);
  void Push(LogRecord rec, bool mayWait);
  void Drain();
  void Stop();
  // Records dropped since the last count was written.
  size_t Dropped();

 private:
  void Run();

  std::unique_ptr<LogWriter> writer_;  // touched only by thread_
  const std::string what_;
  std::mutex mu_;                      // guards queue_, dropped_, busy_, stopping_, stopped_
  std::condition_variable changed_;
  std::deque<LogRecord> queue_;
  size_t dropped_ = 0;     // dropped since the last count was written
  bool busy_ = false;      // the thread is writing a record it took
  bool stopping_ = false;  // no more pushes; the thread ends once the queue is empty
  bool stopped_ = false;   // Stop has joined the thread
  std::mutex join_mu_;  // serialises joining thread_ when several threads stop
  std::thread thread_;
};

}  // namespace vlog
