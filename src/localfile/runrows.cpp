/*
 * Answers lookups by digest from rows read in bulk. LoadRoot fills rows_ and Find matches against
 * it; a false from Find means that the caller must ask the database, not that the file is new.
 */
#include "localfile/runrows.h"

#include "datalayer/database.h"
#include "platform/log/Log.h"
#include "util/fileutil.h"

namespace localfile {

void RunRows::LoadRoot(int64_t rootPathId) {
  if (Error err = db_->GetRootDigestRows(rootPathId, &rows_)) {
    LOG_INFOF("the root's catalogue rows could not be read at once, each file is looked up: %s",
              err.message().c_str());
  }
}

bool RunRows::Find(const std::string& md5, const std::string& path, datalayer::FileInfo* rec) {
  // Also the quick way out before LoadRoot, and after the rows have been dropped below.
  if (rows_.byDigest.empty()) return false;
  if (db_->Changes().RootEpoch() != rows_.RootEpoch) {
    // The folders the paths are joined to may have changed: the lookup
    // joins them as they are now.
    rows_.byDigest.clear();
    return false;
  }
  auto it = rows_.byDigest.find(md5);
  if (it == rows_.byDigest.end()) return false;
  const datalayer::RootDigestRows::Row& row = it->second;
  std::string full = rows_.RFilePath;
  full += row.FilePath;
  if (!util::IsFilePathEqualFold(full, path)) return false;
  // Checked per row and digest, so a client's edit sends only the files it touches to the lookup,
  // while a root change drops all the rows.
  if (db_->Changes().Changed(row.FileId, md5)) return false;
  *rec = datalayer::FileInfo();
  rec->FileId = row.FileId;
  rec->RootPathId = rows_.RootPathId;
  rec->FileSize = row.FileSize;
  rec->FileMD5 = md5;
  rec->FilePath = std::move(full);
  rec->ThumbnailPath = rows_.RThumbnailPath + row.ThumbnailPath;
  return true;
}

}  // namespace localfile
