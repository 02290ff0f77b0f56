/*
 * Runs queued jobs on a fixed set of threads, oldest first. Submit queues an entry under mu_,
 * workerLoop takes it up and runs it unlocked, and finish settles it: the destination's pending
 * count, then the batch, then the ticket. Cancel and Shutdown settle queued entries through finish
 * as well, so nobody is left waiting on a dropped job. Where locks nest, mu_ is taken first and a
 * batch's or ticket's own lock inside it.
 */
#include "localfile/toolpool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"

namespace localfile {

// A positive setting is taken as it is, whatever the memory. Otherwise 8 cores with 3 GiB
// available at 512 MiB a run give min(8, 6) = 6, and 300 MiB gives 0, raised to 1.
int ChooseToolWorkers(int setting, int cores, uint64_t availableBytes, uint64_t perRunBytes) {
  if (setting > 0) return setting;
  uint64_t n = static_cast<uint64_t>(std::max(cores, 1));
  if (perRunBytes > 0) n = std::min<uint64_t>(n, availableBytes / perRunBytes);
  return static_cast<int>(std::max<uint64_t>(n, 1));
}

bool ToolPool::Ticket::Wait() {
  platform::MutexLock hold(mu_);
  while (!done_) cv_.Wait(mu_);
  return ran_;
}

void ToolPool::Ticket::end(bool ran) {
  {
    platform::MutexLock hold(mu_);
    done_ = true;
    ran_ = ran;
  }
  cv_.NotifyAll();
}

void ToolPool::Batch::WaitAll() {
  platform::MutexLock hold(mu_);
  while (open_ > 0) cv_.Wait(mu_);
}

void ToolPool::Batch::add() {
  platform::MutexLock hold(mu_);
  ++open_;
}

void ToolPool::Batch::end() {
  platform::MutexLock hold(mu_);
  // Notified with the lock still held: a thread in WaitAll may destroy the batch as soon as it
  // returns, so cv_ must not be touched after the unlock.
  if (--open_ == 0) cv_.NotifyAll();
}

ToolPool::ToolPool(int workers) : workers_(std::max(workers, 1)) {
  threads_.reserve(static_cast<size_t>(workers_));
  for (int i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back(&ToolPool::workerLoop, this);
    } catch (const std::system_error& e) {
      LOG_ERRORF("thumbnail tools: cannot start a pool thread: %s", e.what());
      break;
    }
  }
}

ToolPool::~ToolPool() { Shutdown(); }

std::shared_ptr<ToolPool::Ticket> ToolPool::Submit(const std::string& destination, Job job, Batch* batch,
                                                   size_t maxWaiting) {
  auto ticket = std::make_shared<Ticket>();
  // Counted before the wait for room, so WaitAll also covers a Submit still blocked here; every
  // path from here leads to one matching end().
  if (batch != nullptr) batch->add();
  Entry e{destination, std::move(job), batch, ticket};
  {
    platform::MutexLock hold(mu_);
    auto cancelled = [batch] { return batch != nullptr && batch->cancelled_.load(); };
    while (!stopping_ && !cancelled() && maxWaiting > 0 && queue_.size() >= maxWaiting) space_.Wait(mu_);
    if (cancelled()) {
      batch->end();
      ticket->end(false);
      return ticket;
    }
    if (!stopping_ && !threads_.empty()) {
      ++pending_[destination];
      queue_.push_back(std::move(e));
      work_.NotifyOne();
      return ticket;
    }
  }
  if (threads_.empty() && !cancel_.load()) {
    // No pool thread could be made: the caller runs its own job.
    platform::RunGuarded("thumbnail job", e.job);
    if (batch != nullptr) batch->end();
    ticket->end(true);
    return ticket;
  }
  if (batch != nullptr) batch->end();
  ticket->end(false);
  return ticket;
}

bool ToolPool::Pending(const std::string& destination) const {
  platform::MutexLock hold(mu_);
  return pending_.count(destination) > 0;
}

void ToolPool::finish(const Entry& e, bool ran) {
  auto it = pending_.find(e.destination);
  if (it != pending_.end() && --it->second == 0) pending_.erase(it);
  if (e.batch != nullptr) e.batch->end();
  e.ticket->end(ran);
}

void ToolPool::workerLoop() {
  for (;;) {
    Entry e;
    {
      platform::MutexLock hold(mu_);
      while (!stopping_ && queue_.empty()) work_.Wait(mu_);
      if (stopping_) return;
      e = std::move(queue_.front());
      queue_.pop_front();
      // Waiting Submits may differ in maxWaiting, so waking just one could pick one that still has
      // no room.
      space_.NotifyAll();
    }
    // A fault in one job ends that job only; the thread serves on.
    platform::RunGuarded("thumbnail job", e.job);
    platform::MutexLock hold(mu_);
    finish(e, true);
  }
}

void ToolPool::Cancel(Batch* batch) {
  if (batch == nullptr) return;
  platform::MutexLock hold(mu_);
  batch->cancelled_.store(true);
  std::deque<Entry> kept;
  for (Entry& e : queue_) {
    if (e.batch == batch) {
      finish(e, false);
    } else {
      kept.push_back(std::move(e));
    }
  }
  queue_.swap(kept);
  space_.NotifyAll();
}

void ToolPool::Shutdown() {
  // Held through the joins, so a second Shutdown returns only once the threads are gone.
  platform::MutexLock joining(joinMu_);
  std::deque<Entry> dropped;
  {
    platform::MutexLock hold(mu_);
    cancel_.store(true);
    stopping_ = true;
    dropped.swap(queue_);
    for (const Entry& e : dropped) finish(e, false);
    work_.NotifyAll();
    space_.NotifyAll();
  }
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

}  // namespace localfile
