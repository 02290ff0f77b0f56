// File deletion and recycle bin methods.
#include "app/Core.h"
#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

namespace {

// Deletes catalogued files, or moves them into and out of the recycle bin by changing a stored
// state. All four methods first ask refusedWhileBusy, whose refusal is answered through ret
// without an error, and they write the Ok result only after the catalogue call has succeeded.
inline constexpr int64_t kStateRestored = 1;

}  // namespace

Error ThriftServiceImpl::DeleteFileByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  bool found = false;
  // found is not passed on: as long as DeleteFile gives no error the answer is Ok, whatever found
  // says.
  if (Error err = core_->bin().DeleteFile(fileId, fileDetailId, &found)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::DeleteFilesByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  const std::vector<datalayer::RootPath> roots = database->GetFileRootPaths();
  std::vector<datalayer::FileInfo> removed;
  if (Error err = database->DeleteFilesInfo(fileId, fileDetailId, &removed)) return err;
  // Runs only after the catalogue has let go of the rows, so a failed DeleteFilesInfo removes no
  // files.
  for (const datalayer::FileInfo& f : removed) catalogue::RemoveDeletedFiles(roots, f);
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
