// RunRows: an import run's catalogue rows of its root, read once instead of
// one lookup by digest per file.
//
// LoadRoot reads, in one statement, the rows of the run's root that a lookup
// by digest answers (VelmoraDB::GetRootDigestRows); the run watches the
// catalogue's row changes (datalayer/rowchanges.h) from before that read
// until its end. Find then answers a file's row from memory when all of
// these hold: the rows hold one for the file's digest, that row's path
// (joined to the root's folder) is the file's path as the decision compares
// paths, neither the row nor its digest has changed since the run began to
// watch, and no root path has changed since the read. Anything else, that
// is a digest the rows do not hold, a row at another path (a duplicate or a
// move, whose decision needs the row's other fields and the other file), a
// changed row or root, is left to the lookup by digest, which stays the path
// of every file the rows cannot answer. So a row from memory only ever leads
// to the decision that the file is the catalogued one ("same"), which writes
// nothing to the catalogue, and it is the decision the lookup would give at
// that moment: a client's change that has been answered is noted, and a row
// added never precedes the first row of its digest.
//
// A record from memory carries FileId, RootPathId, FileSize, FileMD5 and the
// full FilePath and ThumbnailPath, all that the decision and the run read of
// a file found at its own path; its other fields are left empty. A run that
// rereads (which reads the row's date and place) does not use it.
//
// Memory: one entry per row of the root (RootDigestRows), for the run's life;
// a failed read leaves none, and every file is looked up.
// Belongs to the run's thread.
#pragma once

#include <cstdint>
#include <string>

#include "datalayer/records.h"
#include "datalayer/rowchanges.h"

namespace datalayer {
class VelmoraDB;
}

namespace localfile {

class RunRows {
 public:
  explicit RunRows(datalayer::VelmoraDB* db) : db_(db) {}
  RunRows(const RunRows&) = delete;
  RunRows& operator=(const RunRows&) = delete;

  // Reads the root's rows (logged when it fails).
  void LoadRoot(int64_t rootPathId);
  // The row of the file at `path` with digest `md5`, as above; false leaves
  // the file to the lookup by digest.
  bool Find(const std::string& md5, const std::string& path, datalayer::FileInfo* rec);
  size_t Size() const { return rows_.byDigest.size(); }

 private:
  datalayer::VelmoraDB* const db_;
  datalayer::RootDigestRows rows_;
};

}  // namespace localfile
