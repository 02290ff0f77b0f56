// JsonListWriter: writes a long JSON list of file records to standard output
// on a thread of its own while the caller reads the next records, so that
// reading the reply and writing the JSON go on side by side.
//
// The caller hands records over one by one (Add, which swaps the record with
// a spare one, so that the caller reads the next record into buffers already
// made); full batches go to the writer thread, at most kQueued waiting at a
// time, which bounds the memory to a few batches. Finish writes the rest and
// the list's end and waits for the thread. One caller thread; the writer
// thread is guarded (a fault there is logged and ends the list early).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"
#include "thriftservice/RPCService/ttypes.h"

namespace vlctl {

class JsonListWriter {
 public:
  static constexpr size_t kBatch = 512;
  static constexpr size_t kQueued = 2;

  JsonListWriter();
  ~JsonListWriter();  // finishes when Finish was not called
  JsonListWriter(const JsonListWriter&) = delete;
  JsonListWriter& operator=(const JsonListWriter&) = delete;

  // Takes `f` over into the list; `f` then holds a spare record.
  void Add(RPCService::FileInfo& f);
  // Writes what is left and the list's end, and waits for the writer; the
  // number of records written.
  size_t Finish();

 private:
  struct Batch {
    std::vector<RPCService::FileInfo> rows;
    size_t used = 0;
  };
  void Hand(Batch batch);
  void Run();

  platform::Mutex mu_;
  platform::CondVar changed_;
  std::deque<Batch> full_ GUARDED_BY(mu_);
  std::vector<Batch> spare_ GUARDED_BY(mu_);
  bool ending_ GUARDED_BY(mu_) = false;      // the caller has handed over everything
  bool writerGone_ GUARDED_BY(mu_) = false;  // the writer thread has ended
  Batch filling_;         // the caller's
  bool finished_ = false;  // the caller's
  size_t written_ = 0;     // the writer thread's until it is joined
  std::thread thread_;
};

}  // namespace vlctl
