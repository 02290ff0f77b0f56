// File listing and search methods.
#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

Error ThriftServiceImpl::GetFileInfos(std::optional<std::map<int32_t, RPCService::FileInfo>>* ret) {
  std::map<int32_t, RPCService::FileInfo> files;
  if (!busy()) {
    std::vector<datalayer::FileInfo> all;
    if (Error err = database->GetFileInfos(&all)) return err;
    for (datalayer::FileInfo& f : all) {
      RPCService::FileInfo r = ToRpc(std::move(f));
      r.FileLabelId = 0;
      // One row per file-detail link: a file with several details keeps the last.
      const int32_t key = r.FileId;
      files.insert_or_assign(key, std::move(r));
    }
  }
  *ret = std::move(files);
  return Error();
}

Error ThriftServiceImpl::GetFileDetails(std::optional<std::map<int32_t, RPCService::FileDetail>>* ret) {
  std::map<int32_t, RPCService::FileDetail> details;
  if (!busy()) {
    std::vector<datalayer::FileDetail> all;
    if (Error err = database->GetFileDetails(&all)) return err;
    for (const datalayer::FileDetail& d : all) {
      RPCService::FileDetail r = ToRpc(d);
      details[r.FileDetailId] = std::move(r);
    }
  }
  *ret = std::move(details);
  return Error();
}

Error ThriftServiceImpl::GetFileInfoByFileId(int32_t fileId, std::optional<RPCService::FileInfo>* ret) {
  ret->reset();
  if (busy()) return Error();  // no record
  datalayer::FileInfo f;
  bool found = false;
  if (Error err = database->GetFileInfoByFileId(fileId, &f, &found)) return err;
  if (!found) return Error();
  RPCService::FileInfo r = ToRpc(f);
  r.FileId = fileId;
  r.FileAttr = 0;
  r.FileType = 0;
  *ret = std::move(r);
  return Error();
}

Error ThriftServiceImpl::SearchFiles(const std::string& beginTime, const std::string& endTime,
                                     const std::optional<std::vector<int32_t>>& labelIds,
                                     std::optional<std::vector<int32_t>>* ret) {
  std::vector<int32_t> ids;
  if (!busy()) {
    static const std::vector<int32_t> kNone;
    if (Error err = database->SearchFiles(beginTime, endTime, labelIds ? *labelIds : kNone, &ids))
      return err;
  }
  *ret = std::move(ids);
  return Error();
}

Error ThriftServiceImpl::UpdateFileInfoCreateTime(const std::string& createTime, const std::string& fileMd5,
                                                  ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  if (Error err = database->UpdateFileInfoCreateTime(createTime, fileMd5)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

}  // namespace thriftservice
