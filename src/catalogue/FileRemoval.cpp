// Deleting files for good: the catalogue's rows first, then the disk.
#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace catalogue {

namespace {

// Removes the file at `path` when it is a full path naming something other
// than a folder. Anything else is left alone: an empty or relative path and a
// folder (the thumbnail root of a file without a thumbnail). A removal that
// fails is ignored.
void removeCatalogueFile(const std::string& path) {
  if (path.empty() || path[0] != '/') return;
  platform::fs::FileStatus st;
  if (platform::fs::Stat(path, &st) || st.is_dir) return;
  (void)platform::fs::RemoveFile(path);
}

}  // namespace

// Stored paths are relative to their root path's folders but begin with a
// separator, so on this platform a path the catalogue could not join to a
// known root looks like a full path of the system's own root. Only paths
// joined to the folders of the file's root path are removed.
void RemoveDeletedFiles(const std::vector<datalayer::RootPath>& roots, const datalayer::FileInfo& f) {
  for (const datalayer::RootPath& r : roots) {
    if (r.FileLoadPathId != f.RootPathId) continue;
    auto joined = [](const std::string& folder, const std::string& path) {
      return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
    };
    if (joined(r.RThumbnailPath, f.ThumbnailPath)) removeCatalogueFile(f.ThumbnailPath);
    if (joined(r.RFilePath, f.FilePath)) removeCatalogueFile(f.FilePath);
    return;  // the first cached root path with the id joined the paths
  }
}

Error Catalogue::DeleteFile(int64_t fileId, int64_t fileDetailId, bool* found) {
  *found = false;
  const std::vector<datalayer::RootPath> roots = db_.GetFileRootPaths();
  datalayer::FileInfo f;
  if (Error err = db_.DeleteFileInfo(fileId, fileDetailId, &f, found)) return err;
  if (*found) {
    // The catalogue transaction has committed: now the disk.
    LOG_DEBUGF("删除文件:%s", vlog::Quote(f.ThumbnailPath).c_str());
    LOG_DEBUGF("删除文件:%s", vlog::Quote(f.FilePath).c_str());
    RemoveDeletedFiles(roots, f);
  }
  return Error();
}

Error Catalogue::DeleteFiles(const std::vector<int64_t>& ids, FilesChanged* out) {
  *out = FilesChanged();
  std::vector<datalayer::FileInfo> records;
  std::vector<int64_t> missing;
  if (Error err = FileRecords(ids, &records, &missing)) return err;
  if (!missing.empty()) {
    out->refused = NoFileText(missing);
    return Error();
  }
  for (const datalayer::FileInfo& f : records) {
    bool found = false;
    if (Error err = DeleteFile(f.FileId, f.FileDetailId, &found)) return err;
    // Another client may have deleted it since the records were read.
    if (found) {
      ++out->changed;
    } else {
      ++out->unchanged;
    }
  }
  return Error();
}

}  // namespace catalogue
