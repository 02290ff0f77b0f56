#include "restapi/upload/UploadDigest.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/log/Log.h"

namespace restapi {

namespace {

// The digest threads: a fixed number that hash the pieces posted, in the
// order posted, each piece keyed by the digest that owns it (one at a time
// per digest). Made on first use and kept for the life of the process.
// A piece wakes the thread that went idle last: a lone upload keeps to one
// thread with a warm cache, where waking them in turn costs a sixth more
// time per piece.
class DigestThreads {
 public:
  static DigestThreads& Shared() {
    static DigestThreads* threads = new DigestThreads(UploadDigest::kThreads);  // never destroyed
    return *threads;
  }

  // Queues `piece` for `owner`; false when no thread could be started (the
  // caller then hashes it itself).
  bool Post(const void* owner, std::function<void()> piece) EXCLUDES(mu_) {
    platform::MutexLock lock(mu_);
    startThreads();
    if (started_ == 0) return false;
    queue_.push_back({owner, std::move(piece)});
    if (!idle_.empty()) {
      idle_.back()->NotifyOne();
      idle_.pop_back();
    }
    return true;
  }

  // Returns once `owner` has no piece waiting or being hashed: one still
  // waiting is taken off the queue and hashed here, on the caller's thread.
  void Settle(const void* owner) EXCLUDES(mu_) {
    std::function<void()> mine;
    {
      platform::MutexLock lock(mu_);
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->owner != owner) continue;
        mine = std::move(it->piece);
        queue_.erase(it);
        break;
      }
      while (!mine && running_.count(owner) != 0) done_.Wait(mu_);
    }
    if (mine) mine();
  }

 private:
  struct Piece {
    const void* owner;
    std::function<void()> piece;
  };

  explicit DigestThreads(int count) : count_(count) {}

  void startThreads() REQUIRES(mu_) {
    for (; started_ < count_; ++started_) {
      try {
        std::thread(&DigestThreads::run, this).detach();  // lives as long as the process
      } catch (const std::system_error& e) {
        LOG_WARNINGF("upload digest threads: %s", e.what());
        return;  // the threads started serve; the next post tries again
      }
    }
  }

  void run() EXCLUDES(mu_) {
    platform::CondVar posted;  // this thread's: a piece was queued for it
    for (;;) {
      Piece p;
      {
        platform::MutexLock lock(mu_);
        while (queue_.empty()) {
          idle_.push_back(&posted);
          posted.Wait(mu_);
          // Woken without a notification, it is still listed.
          idle_.erase(std::remove(idle_.begin(), idle_.end(), &posted), idle_.end());
        }
        p = std::move(queue_.front());
        queue_.pop_front();
        running_.insert(p.owner);
      }
      p.piece();  // UploadDigest::hash catches everything
      {
        platform::MutexLock lock(mu_);
        running_.erase(p.owner);
      }
      done_.NotifyAll();
    }
  }

  const int count_;
  platform::Mutex mu_;
  platform::CondVar done_;    // a piece was hashed
  int started_ GUARDED_BY(mu_) = 0;
  std::deque<Piece> queue_ GUARDED_BY(mu_);
  std::vector<platform::CondVar*> idle_ GUARDED_BY(mu_);  // the waiting threads, the latest last
  std::set<const void*> running_ GUARDED_BY(mu_);
};

}  // namespace

UploadDigest::~UploadDigest() { Wait(); }

void UploadDigest::Wait() {
  if (!pending_) return;
  DigestThreads::Shared().Settle(this);
  pending_ = false;
}

void UploadDigest::Extend(const platform::fs::File& file, int64_t size) {
  Wait();
  if (failed_ || size <= hashed_) return;
  const platform::fs::File* from = &file;
  if (size - hashed_ >= kBackgroundBytes &&
      DigestThreads::Shared().Post(this, [this, from, size] { hash(*from, size); })) {
    pending_ = true;
    return;
  }
  hash(file, size);
}

std::string UploadDigest::Finish(const platform::fs::File& file, int64_t size) {
  Wait();
  if (!failed_ && hashed_ < size) hash(file, size);
  if (failed_ || hashed_ != size) return "";
  failed_ = true;  // the stream is spent
  return md5_.Finish(true);
}

void UploadDigest::hash(const platform::fs::File& file, int64_t to) {
  try {
    if (!file.IsOpen()) {
      failed_ = true;
      return;
    }
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(to - hashed_, 1 << 20)));
    while (hashed_ < to) {
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<int64_t>(to - hashed_, static_cast<int64_t>(buf.size())));
      Error err = file.ReadAt(static_cast<uint64_t>(hashed_), buf.data(), want, &got);
      if (err || got == 0) {
        if (err) LOG_WARNING(err.message());
        failed_ = true;
        return;
      }
      md5_.Update(buf.data(), got);
      hashed_ += static_cast<int64_t>(got);
    }
  } catch (const std::exception& e) {
    // The top of the hashing thread: nothing escapes it; the completion
    // reads the file itself instead.
    LOG_WARNINGF("upload digest: %s", e.what());
    failed_ = true;
  } catch (...) {
    LOG_WARNING("upload digest: unknown fault");
    failed_ = true;
  }
}

}  // namespace restapi
