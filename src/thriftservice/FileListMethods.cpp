// File listing and search methods.
#include <map>

#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

// The listing is stepped by FileId, so each file's entry goes into the reply
// as its rows come; a file with several detail links keeps its last row. The
// keys are the FileIds' low 32 bits: should they not ascend from file to file
// (ids beyond 32 bits), the entries are put again from the whole listing,
// each key keeping the last row in creation-time order.
Error ThriftServiceImpl::GetFileInfos(platform::thrift::TMapSink<RPCService::FileInfo>* ret) {
  if (busy()) return Error();
  using Order = datalayer::VelmoraDB::FileInfoOrder;
  RPCService::FileInfo r;  // one record refilled for every row
  bool any = false, ordered = true;
  int64_t lastFile = 0;
  Error err = database->ForEachFileInfo(Order::kFileId, [&](const datalayer::FileInfo& f) -> Error {
    const int32_t lastKey = r.FileId;
    ToRpc(f, &r);
    r.FileLabelId = 0;
    if ((any && f.FileId != lastFile && r.FileId <= lastKey) || !ret->Put(r.FileId, r)) {
      ordered = false;
      return Error("file ids out of key order");  // ends the listing; not reported
    }
    any = true;
    lastFile = f.FileId;
    return Error();
  });
  if (ordered) return err;

  ret->Clear();
  std::map<int32_t, RPCService::FileInfo> files;
  err = database->ForEachFileInfo(Order::kCreateTime, [&files](const datalayer::FileInfo& f) {
    RPCService::FileInfo one = ToRpc(f);
    one.FileLabelId = 0;
    const int32_t key = one.FileId;
    files.insert_or_assign(key, std::move(one));
    return Error();
  });
  if (err) return err;
  for (const auto& [key, file] : files) {
    if (!ret->Put(key, file)) return Error("GetFileInfos: the reply refused a key in order");
  }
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
