/*
 * Holds each file's folded words in a map ordered by id and answers a search by scanning the whole
 * map. The build collects entries outside the lock with AddRows and hands them over through
 * Install; later writes arrive through Refreshed. Under `mu`, `building_` decides whether a
 * write's ids are noted or its rows applied. Searches wait on a separate flag under `waitMu`, so
 * waiting does not hold up the entries' lock.
 */
#include "datalayer/wordindex.h"

#include <algorithm>

#include "util/wordfold.h"

namespace datalayer {

namespace {

// A map node's own bytes besides the key and the value (three links and a
// colour, as the standard library's tree keeps them).
constexpr size_t kNodeBytes = 32;

// A capacity up to 15 is counted as held inside the string object itself; 30 counts as 31, with
// the terminator.
size_t HeapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// Equal times fall back to the id, so the order is total and agrees with the cursor test in Match.
bool NewerFirst(const WordIndex::Entries::value_type* a, const WordIndex::Entries::value_type* b) {
  const int c = a->second.createTime.compare(b->second.createTime);
  if (c != 0) return c > 0;
  return a->first > b->first;
}

bool OlderFirst(const WordIndex::Entries::value_type* a, const WordIndex::Entries::value_type* b) {
  const int c = a->second.createTime.compare(b->second.createTime);
  if (c != 0) return c < 0;
  return a->first < b->first;
}

}  // namespace

std::string FoldedWords(const WordRow& row) {
  std::string w;
  w.reserve(row.FileName.size() + row.Title.size() + row.Sketch.size() + row.Note.size() + 3);
  util::AppendFolded(&w, row.FileName, WordIndex::kNameBytes);
  w.push_back('\n');
  // The limit given to AppendFolded is a size of the whole of `w`, so each text's bound is added
  // to where it starts: after a 10-byte name and its newline, the title may run to 11 + 1024 =
  // 1035. The newlines keep the end of one text from joining the start of the next.
  size_t at = w.size();
  util::AppendFolded(&w, row.Title, at + WordIndex::kTitleBytes);
  w.push_back('\n');
  at = w.size();
  util::AppendFolded(&w, row.Sketch, at + WordIndex::kSketchBytes);
  w.push_back('\n');
  at = w.size();
  util::AppendFolded(&w, row.Note, at + WordIndex::kNoteBytes);
  w.shrink_to_fit();
  return w;
}

void WordIndex::AddRows(std::vector<WordRow>&& rows, Entries* into) {
  for (WordRow& r : rows) {
    Entry e;
    e.state = r.FileState;
    e.createTime = std::move(r.CreateTime);
    // `r.CreateTime` has been moved from by now; FoldedWords does not read it.
    e.words = FoldedWords(r);
    (*into)[r.FileId] = std::move(e);
  }
}

void WordIndex::SetProgress(int64_t done, int64_t total) {
  // Relaxed is enough, as the counts only feed the message of a refused search.
  buildDone_.store(done, std::memory_order_relaxed);
  buildTotal_.store(total, std::memory_order_relaxed);
}

std::vector<int64_t> WordIndex::TakeChanged() {
  platform::WriterLock l(mu);
  std::vector<int64_t> ids(changed_.begin(), changed_.end());
  changed_.clear();
  return ids;
}

void WordIndex::Install(Entries&& entries) {
  {
    platform::WriterLock l(mu);
    entries_ = std::move(entries);
    building_ = false;
    // Ids still noted here are dropped, so the build must have taken them and read their rows
    // while holding refreshMu.
    changed_.clear();
  }
  // Set only after the entries are in, so a search that sees it may scan at once.
  ready_.store(true, std::memory_order_release);
  platform::MutexLock w(waitMu);
  // Changed under `waitMu`, so a search between its check and its sleep cannot miss the wake-up.
  readyFlag_ = true;
  readyCv_.NotifyAll();
}

void WordIndex::Failed(const std::string& why) {
  platform::MutexLock w(waitMu);
  // `why` must not be empty: waiting searches recognise the failure by its text.
  failed_ = why;
  readyCv_.NotifyAll();
}

void WordIndex::Changed(const std::vector<int64_t>& ids) {
  platform::WriterLock l(mu);
  if (building_) changed_.insert(ids.begin(), ids.end());
}

void WordIndex::Refreshed(const std::vector<int64_t>& ids, std::vector<WordRow>&& rows) {
  Entries fresh;
  // Folding is done before the lock is taken, so searches are not held up by it.
  AddRows(std::move(rows), &fresh);
  platform::WriterLock l(mu);
  if (building_) {
    changed_.insert(ids.begin(), ids.end());
    return;
  }
  for (int64_t id : ids) {
    auto it = fresh.find(id);
    if (it == fresh.end()) {
      entries_.erase(id);
    } else {
      entries_[id] = std::move(it->second);
    }
  }
}

Error WordIndex::WaitReady(std::chrono::milliseconds wait) {
  if (ready_.load(std::memory_order_acquire)) return Error();
  // A fixed deadline keeps early wake-ups from lengthening the wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  platform::MutexLock w(waitMu);
  while (!readyFlag_ && failed_.empty()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    // The cast cuts off fractions: 0.4 ms left would become 0 and the loop would spin, so 1 ms is
    // added.
    readyCv_.WaitFor(waitMu, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                                 std::chrono::milliseconds(1));
  }
  if (!failed_.empty()) return Error(ErrorCode::kUnavailable, "the word index is not available: " + failed_);
  if (!readyFlag_) {
    return Error(ErrorCode::kBusy, "the word index is still being built (" + std::to_string(buildDone_.load()) +
                                       " of " + std::to_string(buildTotal_.load()) +
                                       " files read); try again in a moment");
  }
  return Error();
}

Error WordIndex::Match(const WordQuery& q, std::chrono::milliseconds wait, std::vector<int64_t>* ids,
                       int64_t* total) {
  ids->clear();
  *total = 0;
  if (Error err = WaitReady(wait)) return err;
  // Every time of a day sorts below "<day> ~", as in the listings' statements.
  const std::string toBound = q.to.empty() ? std::string() : q.to + " ~";
  platform::ReaderLock l(mu);
  // These point into the map and hold only while `mu` is held.
  std::vector<const Entries::value_type*> hits;
  for (const auto& kv : entries_) {
    const Entry& e = kv.second;
    const bool recycled = e.state == kFileStateRecycled;
    if (q.recycled == RecycledFiles::kLeaveOut && recycled) continue;
    if (q.recycled == RecycledFiles::kOnly && !recycled) continue;
    if (!q.from.empty() && e.createTime.compare(q.from) < 0) continue;
    if (!toBound.empty() && e.createTime.compare(toBound) >= 0) continue;
    if (q.hasCursor) {
      const int c = e.createTime.compare(q.cursorTime);
      // At equal times with cursorId 40, file 39 passes while 40 and 41 do not. Files dropped here
      // are missing from `total` too.
      if (c > 0 || (c == 0 && kv.first >= q.cursorId)) continue;
    }
    if (!util::HasEveryWord(e.words, q.words)) continue;
    hits.push_back(&kv);
  }
  *total = static_cast<int64_t>(hits.size());
  const size_t n = q.limit == 0 ? hits.size() : std::min(q.limit, hits.size());
  // With no comparator the hits stay in the map's ascending id order.
  auto order = q.order == FileOrder::kNewest ? NewerFirst : q.order == FileOrder::kOldest ? OlderFirst : nullptr;
  if (order != nullptr) {
    if (n < hits.size()) {
      // With limit 50 and 320 hits only the first 50 are put in order; the rest are not read.
      std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), hits.end(), order);
    } else {
      std::sort(hits.begin(), hits.end(), order);
    }
  }
  ids->reserve(n);
  for (size_t i = 0; i < n; ++i) ids->push_back(hits[i]->first);
  return Error();
}

void WordIndex::Size(int64_t* files, int64_t* bytes) {
  platform::ReaderLock l(mu);
  size_t b = 0;
  for (const auto& kv : entries_) {
    // `sizeof(kv)` covers the id and the Entry itself; only text kept on the heap is added.
    b += kNodeBytes + sizeof(kv) + HeapBytes(kv.second.createTime) + HeapBytes(kv.second.words);
  }
  *files = static_cast<int64_t>(entries_.size());
  *bytes = static_cast<int64_t>(b);
}

}  // namespace datalayer
