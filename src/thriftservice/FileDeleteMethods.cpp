// File deletion and recycle bin methods.
#include "datalayer/database.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

namespace {

inline constexpr int64_t kStateRestored = 1;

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

// Removes a deleted file's thumbnail, then its media file. Stored paths are
// relative to their root path's folders but begin with a separator, so on
// this platform a path the catalogue could not join to a known root looks
// like a full path of the system's own root. Only paths joined to the folders
// of the file's root path, as registered before the deletion, are removed.
void removeDeletedFiles(const std::vector<datalayer::RootPath>& roots, const datalayer::FileInfo& f) {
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

}  // namespace

Error ThriftServiceImpl::DeleteFileByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  const std::vector<datalayer::RootPath> roots = database->GetFileRootPaths();
  datalayer::FileInfo f;
  bool found = false;
  if (Error err = database->DeleteFileInfo(fileId, fileDetailId, &f, &found)) return err;
  if (found) {
    // The catalogue transaction has committed: now the disk.
    LOG_DEBUGF("删除文件:%s", vlog::Quote(f.ThumbnailPath).c_str());
    LOG_DEBUGF("删除文件:%s", vlog::Quote(f.FilePath).c_str());
    removeDeletedFiles(roots, f);
  }
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::DeleteFilesByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  const std::vector<datalayer::RootPath> roots = database->GetFileRootPaths();
  std::vector<datalayer::FileInfo> removed;
  if (Error err = database->DeleteFilesInfo(fileId, fileDetailId, &removed)) return err;
  for (const datalayer::FileInfo& f : removed) removeDeletedFiles(roots, f);
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::RemoveFileToRecycleByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  if (Error err = database->SetFileInfoState(fileId, fileDetailId, datalayer::kFileStateRecycled))
    return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::RestoreFileFromRecycleByFileId(int32_t fileId, int32_t fileDetailId,
                                                        ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  if (Error err = database->SetFileInfoState(fileId, fileDetailId, kStateRestored)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

}  // namespace thriftservice
