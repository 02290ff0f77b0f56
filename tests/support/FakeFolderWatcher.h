// A FolderWatcher for tests: it watches nothing, holds at most `bound`
// watches, and hands out the events a test pushes (an overflow, a folder
// gone), so that the fallbacks are tested without the machine's settings.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/watch/FolderWatcher.h"

namespace testutil {

// One mutex guards the folders, the queued events and the wake flag, so a test can push or wake
// from one thread while another is blocked in Read.
class FakeFolderWatcher : public platform::watch::FolderWatcher {
 public:
  explicit FakeFolderWatcher(size_t bound) : bound_(bound) {}

  platform::watch::AddResult Add(const std::string& folder, Error*) override {
    std::lock_guard<std::mutex> hold(mu_);
    // Tested before the bound, so a folder already held succeeds even when full. With a bound of
    // 1, adding "/a" twice gives kAdded both times and "/b" then gives kFull.
    if (folders_.count(folder)) return platform::watch::AddResult::kAdded;
    if (folders_.size() >= bound_) return platform::watch::AddResult::kFull;
    folders_.insert(folder);
    return platform::watch::AddResult::kAdded;
  }
  void Remove(const std::string& folder) override {
    std::lock_guard<std::mutex> hold(mu_);
    for (auto it = folders_.begin(); it != folders_.end();)
      it = it->rfind(folder, 0) == 0 ? folders_.erase(it) : std::next(it);
  }
  size_t Count() const override {
    std::lock_guard<std::mutex> hold(mu_);
    return folders_.size();
  }
  size_t Bound() const override { return bound_; }
  Error Read(std::chrono::milliseconds timeout, std::vector<platform::watch::Event>* out) override {
    std::unique_lock<std::mutex> hold(mu_);
    // The wait releases the mutex, which lets Push and Wake in. The condition is also checked
    // before waiting, so an event or wake that came earlier is not lost.
    cv_.wait_for(hold, timeout, [&] { return woken_ || !events_.empty(); });
    // One Read uses up the wake, however many times Wake was called. A time-out is no error: it
    // just adds nothing to out.
    woken_ = false;
    out->insert(out->end(), events_.begin(), events_.end());
    events_.clear();
    return Error();
  }
  void Wake() override {
    std::lock_guard<std::mutex> hold(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  void Push(platform::watch::Event e) {
    std::lock_guard<std::mutex> hold(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }

 private:
  const size_t bound_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> folders_;
  std::vector<platform::watch::Event> events_;
  bool woken_ = false;
};

}  // namespace testutil
