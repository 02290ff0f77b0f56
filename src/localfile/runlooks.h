// RunLooks: an import run's use of the store of looks (datalayer/looks.h).
//
// Before the walk, the rows of the run's root are read into memory once; per
// file, Known answers the digest recorded for the file at that relative path
// when the file's look now is the one recorded, so that the run need not read
// it. Looks of files whose digest the run read, and of rows it wrote, are kept
// in batches and written after the walk; a write that fails costs the next run
// a read of those files, nothing else.
//
// The first run after the store was made seeds it (SeedOnce): every catalogue
// row whose file is at its path with the row's size and ModifyTime gets the
// look of that file, without a read, so that an upgrade does not cost a full
// read of every root. Rows of a file changed meanwhile with its size and time
// kept would be trusted; that is the price of not reading them.
//
// Belongs to the run's thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "datalayer/looks.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fs/FileSystem.h"

namespace datalayer {
class VelmoraDB;
}

namespace localfile {

class RunLooks {
 public:
  explicit RunLooks(datalayer::VelmoraDB* db) : db_(db) {}
  ~RunLooks() { Flush(); }
  RunLooks(const RunLooks&) = delete;
  RunLooks& operator=(const RunLooks&) = delete;

  // Seeds the store when it has not been seeded yet.
  void SeedOnce();
  // Reads the root's rows.
  void LoadRoot(int64_t rootPathId);
  // Keeps looks for the root without reading its rows: for a few changed
  // files, whose recorded looks cannot be theirs.
  void UseRoot(int64_t rootPathId);
  datalayer::FileLook Take(const platform::fs::FileStatus& st) { return datalayer::LookOf(st, ids_); }
  // The row recorded for `relPath` when `now` is its look, else null.
  const datalayer::LookRecord* Known(const std::string& relPath, const datalayer::FileLook& now) const;
  // Keeps the look of the file at `relPath`, now catalogued as `fileId` with
  // digest `md5`, unless the same look is recorded already.
  void Keep(int64_t fileId, const std::string& relPath, const std::string& md5, const datalayer::FileLook& look);
  // Writes what is kept.
  void Flush();

 private:
  datalayer::VelmoraDB* const db_;
  platform::drive::FileSystemIds ids_;
  int64_t rootPathId_ = -1;
  std::unordered_map<std::string, datalayer::LookRecord> byPath_;
  std::vector<datalayer::LookRecord> pending_;
};

}  // namespace localfile
