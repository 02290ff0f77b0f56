// WatchStore: the folders the service watches for new and changed files.
//
// A file of the system's own beside the catalogue (dat/watched.dat), made the
// way the store of looks is (looks.h): encrypted with the catalogue's
// passphrase, its schema version the file's user_version, the catalogue file
// never touched. One row per watched folder: the root path as the catalogue
// stores it and the sub-path an import walked below it (empty for a root
// imported whole).
//
// A file that cannot be opened as a store (damaged, another key, a newer
// schema) is set aside under its name followed by ".damaged" and a new one is
// made, with one warning: the folders are then watched again as they are
// imported again.
//
// Safe from any thread once Open has returned (sql::DB serialises its users).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/sql/DB.h"

namespace datalayer {

struct WatchedFolder {
  std::string Root;
  std::string Sub;  // "" or "/2018/05", as the import was asked
  bool operator==(const WatchedFolder& o) const { return Root == o.Root && Sub == o.Sub; }
};

class WatchStore {
 public:
  static constexpr int kSchemaVersion = 1;

  WatchStore() = default;
  WatchStore(const WatchStore&) = delete;
  WatchStore& operator=(const WatchStore&) = delete;

  // Opens (or makes) the store at `path`. On an error there is no store and
  // every operation answers the not-open error.
  Error Open(const std::string& path, const std::string& passphrase);
  bool IsOpen() const { return db_ != nullptr; }

  // Every watched folder, in the order they were added.
  Error Load(std::vector<WatchedFolder>* out);
  // Adds the folder; one there already is kept.
  Error Add(const WatchedFolder& folder);
  // The folders of that root go (the root was removed from the catalogue).
  Error RemoveRoot(const std::string& root);

 private:
  Error openFile(const std::string& path, const std::string& passphrase);

  std::unique_ptr<sql::DB> db_;
};

}  // namespace datalayer
