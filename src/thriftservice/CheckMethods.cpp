// CheckFiles: the catalogued files that a look no longer finds (catalogue/FileChecks.h).
#include "app/Core.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "thriftservice/TwinCopy.h"

namespace thriftservice {

// Runs the core's file check and flattens its three lists into one, told apart by each item's
// first number: 1 for missing files, 2 for stale ones, 3 for roots not mounted, which carry a
// folder and a file count but file id 0. If the check fails, ret is not written.
Error ThriftServiceImpl::CheckFiles(int32_t stale, std::optional<std::vector<RPCService::FileCheckItem>>* ret) {
  catalogue::FileCheck check;
  if (Error err = core_->files().Check(stale != 0, &check)) return err;
  std::vector<RPCService::FileCheckItem> items;
  for (const datalayer::FileInfo& f : check.missing) items.push_back({1, Narrow(f.FileId), f.FilePath, 0});
  for (const datalayer::FileInfo& f : check.stale) items.push_back({2, Narrow(f.FileId), f.FilePath, 0});
  for (const catalogue::NotMountedRoot& r : check.notMounted) items.push_back({3, 0, r.folder, Narrow(r.files)});
  *ret = std::move(items);
  return Error();
}

}  // namespace thriftservice
