// Settings and root path methods.
#include "datalayer/database.h"
#include "process/SvcConf.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

Error ThriftServiceImpl::GetAppConfig(std::optional<RPCService::AppConfig>* ret) {
  RPCService::AppConfig c;
  {
    process::SvcConf::Locked conf(*appConf);  // both values from one hold
    c.ThumbRootPath = conf.ThumbRootPath();
    c.UploadPath = conf.UploadPath();
  }
  *ret = std::move(c);
  return Error();
}

Error ThriftServiceImpl::UpdateAppConfig(const RPCService::AppConfig& conf, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  bool written = false;
  {
    // One hold from the replacement to the write, so that two updates never
    // interleave and every reader sees both old or both new folders.
    process::SvcConf::Locked c(*appConf);
    c.SetThumbRootPath(conf.ThumbRootPath);
    c.SetUploadPath(conf.UploadPath);
    c.SaveConfValue("Main", "ThumbRootPath", conf.ThumbRootPath);
    c.SaveConfValue("Main", "UploadPath", conf.UploadPath);
    written = c.Flush();
  }
  // The new folders hold in memory whether or not the file was written.
  *ret = MakeResult(written ? RPCService::kResultOk : RPCService::kResultSettingsNotWritten);
  return Error();
}

Error ThriftServiceImpl::GetFileRootPaths(std::optional<std::vector<RPCService::RootPath>>* ret) {
  std::vector<RPCService::RootPath> paths;
  if (!busy()) {
    for (const datalayer::RootPath& p : database->GetFileRootPaths()) paths.push_back(ToRpc(p));
  }
  *ret = std::move(paths);
  return Error();
}

Error ThriftServiceImpl::UpdateFileRootPath(int32_t pathId, const std::string& fileRootPath,
                                            const std::string& fileRootThumbPath, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  if (Error err = database->UpdateFileRootPath(pathId, fileRootPath, fileRootThumbPath)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

}  // namespace thriftservice
