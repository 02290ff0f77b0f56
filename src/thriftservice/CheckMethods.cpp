// CheckFiles: the catalogued files that a look no longer finds (catalogue/FileChecks.h).
#include "catalogue/FileChecks.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "thriftservice/TwinCopy.h"

namespace thriftservice {

Error ThriftServiceImpl::CheckFiles(int32_t stale, std::optional<std::vector<RPCService::FileCheckItem>>* ret) {
  if (database == nullptr) return Error("the catalogue is not set up");
  catalogue::FileCheck check;
  if (Error err = catalogue::CheckFiles(*database, stale != 0, &check)) return err;
  std::vector<RPCService::FileCheckItem> items;
  for (const datalayer::FileInfo& f : check.missing) items.push_back({1, Narrow(f.FileId), f.FilePath, 0});
  for (const datalayer::FileInfo& f : check.stale) items.push_back({2, Narrow(f.FileId), f.FilePath, 0});
  for (const catalogue::NotMountedRoot& r : check.notMounted) items.push_back({3, 0, r.folder, Narrow(r.files)});
  *ret = std::move(items);
  return Error();
}

}  // namespace thriftservice
