// WorkerPool: a fixed number of threads that run posted tasks in post order.
//
// The threads start with Start and are never more, and never wait for
// output (vlog::OutputMustNotWait); a task that escapes with
// an exception is written to standard error and the thread goes on. Stop
// lets running tasks finish, drops the tasks still queued and joins the
// threads; Post then refuses. Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/Mutex.h"

namespace platform::http {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Start() EXCLUDES(mu_);
  // Queues the task; false once the pool stops.
  bool Post(std::function<void()> task) EXCLUDES(mu_);
  void Stop() EXCLUDES(mu_);

 private:
  void run() EXCLUDES(mu_);

  const int count_;
  Mutex mu_;
  CondVar changed_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> threads_ GUARDED_BY(mu_);
};

}  // namespace platform::http
