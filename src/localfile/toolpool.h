// ToolPool: the one pool of threads that run the service's thumbnail tools.
//
// At most Workers() jobs run at once, whoever hands them over (the import
// run, the device link's uploads). A job is a function that runs the tools
// for one destination; it runs on a pool thread, in the order handed over.
// While a job is queued or running its destination counts as pending, so a
// caller can tell that a thumbnail is on its way and not queue it twice.
//
// A Ticket tells one caller when its job has ended; a Batch counts the jobs
// of one caller (an import run) so that it can wait for all of them.
// Shutdown (the service stopping) raises the cancel flag, which kills the
// tools that run (ThumbObject passes it to the program runner), drops the
// queued jobs without running them, and waits for the pool threads; a job
// handed over afterwards is dropped at once. Cancel does the same for the
// jobs of one batch (an import run that stops): it raises the batch's own
// flag, which its running jobs' tools watch, drops its queued jobs, and
// drops whatever the batch hands over afterwards; other callers' jobs (the
// device link's uploads) are not touched.
//
// Threads: every operation may be called from any thread. A job must not
// hand over a job to the same pool and wait for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/Mutex.h"

namespace localfile {

// The number of tool runs at once: the setting when it is above 0, else the
// usable cores, lowered until every run may have `perRunBytes` of the
// available memory; at least 1.
int ChooseToolWorkers(int setting, int cores, uint64_t availableBytes, uint64_t perRunBytes);

// Threads for each converter run when `workers` runs go at once: one each
// when there are several (the runs share the cores), else 0, the
// converter's own choice of every core.
inline int ConverterThreadsFor(int workers) { return workers > 1 ? 1 : 0; }

// The memory one tool run is given room for.
inline constexpr uint64_t kToolRunBytes = 512ull << 20;

class ToolPool {
 public:
  using Job = std::function<void()>;

  // The end of one job.
  class Ticket {
   public:
    // Waits until the job has run or was dropped; true when it ran.
    bool Wait();

   private:
    friend class ToolPool;
    void end(bool ran);
    platform::Mutex mu_;
    platform::CondVar cv_;
    bool done_ GUARDED_BY(mu_) = false;
    bool ran_ GUARDED_BY(mu_) = false;
  };

  // The jobs one caller has handed over and that have not ended.
  class Batch {
   public:
    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { WaitAll(); }
    void WaitAll();
    // Raised by ToolPool::Cancel; the tools of the batch's jobs watch it.
    const std::atomic<bool>* CancelFlag() const { return &cancelled_; }
    bool Cancelled() const { return cancelled_.load(); }

   private:
    friend class ToolPool;
    void add();
    void end();
    platform::Mutex mu_;
    platform::CondVar cv_;
    size_t open_ GUARDED_BY(mu_) = 0;
    std::atomic<bool> cancelled_{false};  // raised once, under the pool's lock
  };

  explicit ToolPool(int workers);
  ~ToolPool();
  ToolPool(const ToolPool&) = delete;
  ToolPool& operator=(const ToolPool&) = delete;

  int Workers() const { return workers_; }

  // Hands `job` over for `destination`. When `maxWaiting` is above 0, first
  // waits while that many jobs are queued and not yet running (no longer
  // once `batch` is cancelled). `batch` may be null. A cancelled batch's job
  // is dropped at once.
  std::shared_ptr<Ticket> Submit(const std::string& destination, Job job, Batch* batch,
                                 size_t maxWaiting = 0);

  // True while a job for `destination` is queued or running.
  bool Pending(const std::string& destination) const;

  // Kills the running tools, drops the queued jobs and waits for the pool
  // threads. Idempotent.
  void Shutdown();

  // Raises `batch`'s cancel flag (its running jobs' tools are killed), drops
  // its queued jobs and wakes a Submit of it that waits for room. Returns at
  // once; Batch::WaitAll then waits only for the jobs that were running.
  // Idempotent.
  void Cancel(Batch* batch);

  // Raised by Shutdown; tools started by the jobs watch it.
  const std::atomic<bool>* CancelFlag() const { return &cancel_; }

 private:
  struct Entry {
    std::string destination;
    Job job;
    Batch* batch;
    std::shared_ptr<Ticket> ticket;
  };
  void workerLoop();
  void finish(const Entry& e, bool ran) REQUIRES(mu_);

  const int workers_;
  std::atomic<bool> cancel_{false};
  mutable platform::Mutex mu_;
  platform::CondVar work_;   // a job was queued, or the pool stops
  platform::CondVar space_;  // a queued job was taken up or dropped
  std::deque<Entry> queue_ GUARDED_BY(mu_);
  std::unordered_map<std::string, int> pending_ GUARDED_BY(mu_);  // destination -> jobs
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> threads_;  // made in the constructor, joined by Shutdown
  platform::Mutex joinMu_;            // one Shutdown joins
};

}  // namespace localfile
