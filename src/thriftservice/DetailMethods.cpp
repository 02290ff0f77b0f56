// File detail methods.
#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

Error ThriftServiceImpl::SaveFileOfDetail(const RPCService::FileDetail& fileDetail, int32_t* ret) {
  *ret = 0;
  if (busy()) return Error();
  // The catalogue sets both times itself; the times sent are never stored.
  datalayer::FileDetail detail = FromRpc(fileDetail);
  int64_t id = 0;
  if (Error err = database->SaveFileOfDetail(detail, &id)) return err;
  *ret = Narrow(id);
  return Error();
}

Error ThriftServiceImpl::GetFileOfDetailById(int32_t fileDetailId, std::optional<RPCService::FileDetail>* ret) {
  ret->reset();
  if (busy()) return Error();  // no record
  datalayer::FileDetail d;
  bool found = false;
  if (Error err = database->GetFileOfDetailById(fileDetailId, &d, &found)) return err;
  RPCService::FileDetail r;  // an unknown id answers the empty record
  if (found) {
    r = ToRpc(d);
    r.FileId = 0;
  }
  *ret = std::move(r);
  return Error();
}

}  // namespace thriftservice
