// WordIndex: the catalogue's files by their words, in memory, for the search
// by words (util/wordfold.h gives the folding and the rule of a match).
//
// It holds, for every file that has a detail (the files the listings show),
// its id, FileState, CreateTime and the folded texts of its name and of its
// first detail's title, sketch and note. It is no table of the catalogue: the
// catalogue fills it from its rows (wordsearch.cpp) at start, on a thread of
// its own, and after every write that changes those columns, once the
// write's transaction has committed, by reading the changed files' rows
// again. A file read again that has no row, or no detail, leaves it.
//
// Life: building from construction until Install, then ready (or, after
// Failed, refusing every search). While it
// builds, the ids of files written meanwhile are kept (Changed) and read
// again by the build before it installs its rows, so no write is lost. A
// search waits for the build for at most the time it is given, then is
// refused with how far the build has come.
//
// Memory: per file one Entry (about 100 bytes with the map's node) and its
// folded texts, each cut at its bound below: at most 12 KiB of text a file,
// about 150 bytes for a file with a camera's name and no title or note. A
// word past a bound is not found.
//
// Locks. `mu` (reader/writer) guards the entries and the build's state;
// searches hold it shared while they scan, writes exclusively while they
// change entries. `refreshMu` orders the reads of changed rows and their
// installation: a refresh holds it from before its read until its entries
// are in, so that two refreshes of one file cannot install their reads in
// the other order. Lock order (database.h): DBLock, then refreshMu, then mu;
// mu is never held while a statement runs. `waitMu` guards only the ready
// flag that waiting searches sleep on, and is taken with nothing else held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datalayer/records.h"
#include "platform/base/Error.h"
#include "platform/base/Mutex.h"

namespace datalayer {

// A file's row as the index takes it.
struct WordRow {
  int64_t FileId = 0;
  int64_t FileState = 0;
  std::string CreateTime;
  std::string FileName;
  std::string Title;
  std::string Sketch;
  std::string Note;
};

// What a search asks of the index.
struct WordQuery {
  std::vector<std::string> words;  // folded (util::SearchWords)
  RecycledFiles recycled = RecycledFiles::kLeaveOut;
  std::string from;  // "YYYY-MM-DD", inclusive; empty for no bound
  std::string to;    // "YYYY-MM-DD", inclusive; empty for no bound
  // The order of the answer: kNewest, kOldest or kId; any other order gives
  // id order (the caller sorts).
  FileOrder order = FileOrder::kNewest;
  // Only files after this (CreateTime, FileId) position in newest-first order.
  bool hasCursor = false;
  std::string cursorTime;
  int64_t cursorId = 0;
  size_t limit = 0;  // at most this many ids (0: all); `total` counts all
};

class WordIndex {
 public:
  // Bounds of the folded texts kept per file, in bytes.
  static constexpr size_t kNameBytes = 1024;
  static constexpr size_t kTitleBytes = 1024;
  static constexpr size_t kSketchBytes = 1024;
  static constexpr size_t kNoteBytes = 9 * 1024;

  WordIndex() = default;
  WordIndex(const WordIndex&) = delete;
  WordIndex& operator=(const WordIndex&) = delete;

  // ---- the build (one thread) ----
  // Entries of `rows`, for the build to collect before it installs them.
  struct Entry {
    int64_t state = 0;
    std::string createTime;
    std::string words;  // folded name, title, sketch and note, joined by '\n'
  };
  using Entries = std::map<int64_t, Entry>;
  static void AddRows(std::vector<WordRow>&& rows, Entries* into);
  // Progress for a search refused while the index builds.
  void SetProgress(int64_t done, int64_t total);
  // The ids written since the build began, emptied; the build reads them
  // again, holding refreshMu, before Install.
  std::vector<int64_t> TakeChanged() EXCLUDES(mu);
  // Puts the built entries in place and makes the index ready.
  void Install(Entries&& entries) EXCLUDES(mu, waitMu);
  // Ends the build without entries: every search is refused, naming `why`.
  void Failed(const std::string& why) EXCLUDES(mu, waitMu);

  // ---- writes ----
  // The rows read again for `ids` after a write: an id without a row leaves
  // the index. While the index builds the ids are kept for the build instead.
  void Refreshed(const std::vector<int64_t>& ids, std::vector<WordRow>&& rows) EXCLUDES(mu);
  // Whether the index is built (a refresh need not read rows before then).
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // Notes ids written while the index builds, without their rows.
  void Changed(const std::vector<int64_t>& ids) EXCLUDES(mu);

  // ---- searches ----
  // Waits for the build at most `wait`: no error once the index is ready,
  // else one naming how far the build has come, or why it failed.
  Error WaitReady(std::chrono::milliseconds wait) EXCLUDES(waitMu);
  // The ids of the files of `q` in its order, at most its limit, and how many
  // there are in all. Waits for the build at most `wait`; refused with an
  // error naming the build's progress when it has not ended by then.
  Error Match(const WordQuery& q, std::chrono::milliseconds wait, std::vector<int64_t>* ids,
              int64_t* total) EXCLUDES(mu, waitMu);
  // The number of files indexed, and the bytes their entries take.
  void Size(int64_t* files, int64_t* bytes) EXCLUDES(mu);

  // Held by a refresh from before its read until its rows are in (see above).
  platform::Mutex refreshMu;

 private:
  friend class VelmoraDBTestPeer;

  mutable platform::SharedMutex mu;
  Entries entries_ GUARDED_BY(mu);
  bool building_ GUARDED_BY(mu) = true;
  std::set<int64_t> changed_ GUARDED_BY(mu);
  std::atomic<int64_t> buildDone_{0};
  std::atomic<int64_t> buildTotal_{0};

  platform::Mutex waitMu;
  platform::CondVar readyCv_;
  bool readyFlag_ GUARDED_BY(waitMu) = false;
  std::string failed_ GUARDED_BY(waitMu);
  std::atomic<bool> ready_{false};
};

// The folded texts of a row, joined as an Entry holds them.
std::string FoldedWords(const WordRow& row);

}  // namespace datalayer
