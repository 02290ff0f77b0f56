/*
 * Passes batches of records from the caller to a writer thread that turns them into JSON. The
 * caller fills a batch without locking and hands it over when full; the writer prints it and
 * returns it as a spare for reuse. One mutex and one condition variable cover both directions, so
 * each change of state wakes all waiters.
 */
#include "JsonListWriter.h"

#include <cstdio>
#include <utility>

#include "Text.h"
#include "platform/fault/FaultGuard.h"

namespace vlctl {

namespace {
// Output goes out in pieces of this size.
constexpr size_t kFlushBytes = 1 << 20;

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
}  // namespace

// The thread starts before the constructor body runs, which works because Run never touches
// filling_.
JsonListWriter::JsonListWriter()
    : thread_([this] {
        (void)platform::RunGuarded("JSON list writer", [this] { Run(); });  // a fault is logged there
        platform::MutexLock l(mu_);
        writerGone_ = true;
        changed_.NotifyAll();
      }) {
  filling_.rows.resize(kBatch);
}

JsonListWriter::~JsonListWriter() {
  if (!finished_) (void)Finish();
}

void JsonListWriter::Add(RPCService::FileInfo& f) {
  std::swap(filling_.rows[filling_.used++], f);
  if (filling_.used < kBatch) return;
  Hand(std::move(filling_));
  platform::MutexLock l(mu_);
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_ = Batch();
    filling_.rows.resize(kBatch);
  }
  filling_.used = 0;
}

void JsonListWriter::Hand(Batch batch) {
  platform::MutexLock l(mu_);
  while (full_.size() >= kQueued && !writerGone_) changed_.Wait(mu_);
  // With the writer gone the batch is dropped; waiting for room would block the caller forever.
  if (writerGone_) return;
  full_.push_back(std::move(batch));
  changed_.NotifyAll();
}

size_t JsonListWriter::Finish() {
  finished_ = true;
  if (filling_.used > 0) Hand(std::move(filling_));
  {
    platform::MutexLock l(mu_);
    ending_ = true;
    changed_.NotifyAll();
  }
  thread_.join();
  return written_;
}

void JsonListWriter::Run() {
  std::string out = "[";
  out.reserve(kFlushBytes + (64 << 10));
  for (;;) {
    Batch batch;
    {
      platform::MutexLock l(mu_);
      while (full_.empty() && !ending_) changed_.Wait(mu_);
      // Empty here means that ending_ is set and the queue is drained, so batches queued before
      // the end are still written.
      if (full_.empty()) break;
      batch = std::move(full_.front());
      full_.pop_front();
      changed_.NotifyAll();
    }
    for (size_t i = 0; i < batch.used; ++i) {
      out += written_++ ? ",\n" : "\n";
      AppendJson(&out, batch.rows[i]);
      if (out.size() >= kFlushBytes) {
        Write(out);
        out.clear();
      }
    }
    platform::MutexLock l(mu_);
    spare_.push_back(std::move(batch));
  }
  out += written_ ? "\n]\n" : "]\n";
  Write(out);
}

}  // namespace vlctl
