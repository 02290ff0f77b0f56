#include "platform/http/WorkerPool.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "platform/log/Log.h"

namespace platform::http {

WorkerPool::WorkerPool(int threads) : count_(threads < 1 ? 1 : threads) {}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Start() {
  MutexLock lock(mu_);
  if (stopping_ || !threads_.empty()) return;
  for (int i = 0; i < count_; ++i) threads_.emplace_back(&WorkerPool::run, this);
}

bool WorkerPool::Post(std::function<void()> task) {
  {
    MutexLock lock(mu_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  changed_.NotifyOne();
  return true;
}

void WorkerPool::Stop() {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;
  {
    MutexLock lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
    dropped.swap(queue_);
  }
  changed_.NotifyAll();
  for (std::thread& t : threads) t.join();
  // The dropped tasks (and what they hold) end here, outside the lock.
}

void WorkerPool::run() {
  // A worker may hold a lock that other requests wait for: it never waits
  // for output either.
  vlog::OutputMustNotWait noWait;
  for (;;) {
    std::function<void()> task;
    {
      MutexLock lock(mu_);
      while (!stopping_ && queue_.empty()) changed_.Wait(mu_);
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::string line = std::string("http worker fault: ") + e.what() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
      std::fputs("http worker fault: unknown exception\n", stderr);
    }
  }
}

}  // namespace platform::http
