// LookStore: what a look at each catalogued file gave when its digest was
// last known, so that an import can tell an unchanged file without reading it.
//
// A file of the system's own beside the catalogue (dat/looks.dat), encrypted
// with the catalogue's passphrase, made and upgraded by the service (its
// schema version is the file's user_version). The catalogue file is never
// touched by it. One row per catalogued file: its FileId, its root-path id
// and relative path (as the catalogue stores them), its digest, and the look
// (size, modification and status-change times to the nanosecond, inode, the
// file system's identity).
//
// A cache only. Nothing the catalogue holds depends on it, and its users
// check a row against the catalogue's before trusting it: a store that is
// missing, damaged or disagrees costs a full read, never a wrong answer.
// Writes to it are never part of a catalogue transaction and their failure
// never fails the catalogue's write; the first failure is logged at WARN,
// the later ones at DEBUG. A file that cannot be opened as a store (damaged,
// another key, a newer schema) is set aside under its name followed by
// ".damaged" and a new one is made, with one warning; its files are read at
// the next import, not seeded.
//
// Safe from any thread once Open has returned (Open runs before other threads
// use it). Rows of one root are read whole (LoadRoot) so that a run looks
// them up in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Error.h"
#include "platform/sql/DB.h"

namespace platform::drive {
class FileSystemIds;
}
namespace platform::fs {
struct FileStatus;
}

namespace datalayer {

// What a look at a file gives.
struct FileLook {
  int64_t size = 0;
  int64_t modifyNs = 0;  // nanoseconds since 1970
  int64_t changeNs = 0;
  int64_t inode = 0;
  std::string fsId;   // the file system's identity (platform/drive/FileSystemIds.h)
  bool weak = false;  // inodes and status-change times of that file system are not kept
};

// The look of a file from its status.
FileLook LookOf(const platform::fs::FileStatus& st, platform::drive::FileSystemIds& ids);

// True when `now` shows the file `stored` was taken of, unchanged: size,
// modification time and file system alike, and unless either look is weak,
// status-change time and inode too. A look without a file system identity
// never matches.
bool SameLook(const FileLook& stored, const FileLook& now);

struct LookRecord {
  int64_t FileId = 0;
  int64_t RootPathId = 0;
  std::string RelPath;  // as the catalogue's FilePath
  std::string FileMD5;
  FileLook look;
};

class LookStore {
 public:
  static constexpr int kSchemaVersion = 1;
  // Set once the store holds the looks of the catalogue's files: by the
  // seeding of a store that was not there (a catalogue of before the store),
  // and at once on a store made in place of a damaged one, whose files are
  // then read again.
  static constexpr const char* kSeededMark = "seeded";

  LookStore() = default;
  LookStore(const LookStore&) = delete;
  LookStore& operator=(const LookStore&) = delete;

  // Opens (or makes) the store at `path`. *made tells that the store is new
  // (none was there, or a damaged one was set aside). On an error there is no
  // store and every operation answers the not-open error.
  Error Open(const std::string& path, const std::string& passphrase, bool* made = nullptr);
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The rows of a root, by relative path.
  Error LoadRoot(int64_t rootPathId, std::unordered_map<std::string, LookRecord>* out);
  // Every row, by FileId.
  Error LoadAll(std::unordered_map<int64_t, LookRecord>* out);
  // Writes the rows in one transaction; a row replaces the one of its FileId
  // and the one at its path.
  Error Put(const std::vector<LookRecord>& rows);
  // The rows of those files go.
  Error RemoveFiles(const std::vector<int64_t>& fileIds);
  // After the root's folder changed: the rows of that root on weak file
  // systems go (another folder of the same volume could hold files of the
  // same size and time); the others stay, since inode, status-change time
  // and file system still tell the very file.
  Error RootMoved(int64_t rootPathId);
  // The rows of the root go.
  Error RemoveRoot(int64_t rootPathId);
  // A mark of the store's own ("seeded"): set or not.
  Error GetMark(const std::string& key, bool* set);
  Error SetMark(const std::string& key);

 private:
  Error openFile(const std::string& path, const std::string& passphrase, bool* made);
  // Logs a failed write: the first at WARN, the others at DEBUG.
  Error noteFailure(const char* what, const Error& err);

  std::unique_ptr<sql::DB> db_;
  std::string path_;
  std::atomic<bool> warned_{false};
};

}  // namespace datalayer
