// VelmoraDBTestPeer: the tests' one way into the catalogue's internals. Each
// reader copies under DBLock, so a test never holds a reference into a cache.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datalayer/database.h"

namespace datalayer {

class VelmoraDBTestPeer {
 public:
  static bool IsOpen(VelmoraDB& db) { return db.isOpen_; }
  // Makes an open catalogue answer as one that is not open.
  static void MarkClosed(VelmoraDB& db) { db.isOpen_ = false; }
  static std::string DBPath(VelmoraDB& db) { return db.dbPath_; }
  static Error NotOpenError() { return VelmoraDB::notOpenError(); }
  // The handle; the catalogue must be open.
  static sql::DB& Handle(VelmoraDB& db) { return VelmoraDB::SqlView(db).db(); }

  static std::map<int64_t, FileLabel> FileLabels(VelmoraDB& db) {
    VelmoraDB::ReadView v(db);
    return v->FileLabels;
  }
  static std::vector<RootPath> RootPaths(VelmoraDB& db) {
    VelmoraDB::ReadView v(db);
    return v->RootPaths;
  }
  static int64_t MaxLabelId(VelmoraDB& db) {
    VelmoraDB::ReadView v(db);
    return v->MaxLabelId;
  }
  static int64_t MaxLabelIdForDevice(VelmoraDB& db) {
    VelmoraDB::ReadView v(db);
    return v->MaxLabelIdForDevice;
  }
  // The word index's entries, as they stand.
  static WordIndex::Entries Words(VelmoraDB& db) {
    platform::ReaderLock l(db.words_.mu);
    return db.words_.entries_;
  }
  static WordIndex& WordsOf(VelmoraDB& db) { return db.words_; }
  static void RootPathById(VelmoraDB& db, int64_t id, std::string* root, std::string* thumb) {
    VelmoraDB::ReadView v(db);
    VelmoraDB::getRootPathById(*v, id, root, thumb);
  }
};

}  // namespace datalayer
