// RowChanges: the media-file rows that changed while an import ran, so that
// the import may take a digest's catalogue row from the rows it read once at
// its start (VelmoraDB::GetRootDigestRows) for every row that has not changed
// since.
//
// The import watches while it runs (Watch before it reads the rows, Unwatch
// at its end). Meanwhile every operation that changes or deletes media-file
// rows notes them here, by FileId or, for the changes that select their rows
// by digest, by FileMD5, once its write has committed and before it returns:
// a change that a client has been told of is noted. Rows added need no note:
// a new row takes an id above every row there was (the catalogue's ids are
// never reused), so it never becomes the first row of a digest that had one,
// which is the row a digest's lookup answers. Changes of the root paths
// (their folders, which every stored path is joined to) count up RootEpoch,
// watched or not.
//
// Bound: at most one entry per row and per digest changed during the run,
// all dropped when the run ends; outside a run nothing is noted.
// Thread-safe; its lock is a leaf: taken alone, for a set lookup or insert,
// never around a call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Mutex.h"

namespace datalayer {

// The rows of one root path that are each the first row of their digest
// (the lowest FileId, the row a lookup by digest answers), read in one
// statement (VelmoraDB::GetRootDigestRows): what the import needs of a file
// catalogued at the path where it is found. Paths are stored relative, as
// the catalogue keeps them; the root's folders as the cache held them, with
// the root-path epoch of that moment; no rows when the root was not cached.
// About 150 bytes a row beside its texts.
struct RootDigestRows {
  struct Row {
    int64_t FileId = 0;
    int64_t FileSize = 0;
    std::string FilePath;       // relative to RFilePath
    std::string ThumbnailPath;  // relative to RThumbnailPath
  };
  int64_t RootPathId = 0;
  std::string RFilePath, RThumbnailPath;
  uint64_t RootEpoch = 0;
  std::unordered_map<std::string, Row> byDigest;
};

class RowChanges {
 public:
  // Begins a run's watch, forgetting what an earlier run noted.
  void Watch();
  // Ends it: nothing is noted until the next Watch.
  void Unwatch();
  // Notes changed or deleted rows while a run watches.
  void NoteFiles(const std::vector<int64_t>& fileIds);
  // Notes a change of every row with the digest `md5` while a run watches.
  void NoteDigest(const std::string& md5);
  // Whether the row `fileId`, or the rows of `md5`, changed since the watch
  // began.
  bool Changed(int64_t fileId, const std::string& md5) const;

  // Counts a change of the root paths.
  void NoteRoots() { rootEpoch_.fetch_add(1, std::memory_order_acq_rel); }
  uint64_t RootEpoch() const { return rootEpoch_.load(std::memory_order_acquire); }

 private:
  mutable platform::Mutex mu_;
  bool watching_ GUARDED_BY(mu_) = false;
  std::unordered_set<int64_t> ids_ GUARDED_BY(mu_);
  std::unordered_set<std::string> digests_ GUARDED_BY(mu_);
  std::atomic<uint64_t> rootEpoch_{0};
};

}  // namespace datalayer
