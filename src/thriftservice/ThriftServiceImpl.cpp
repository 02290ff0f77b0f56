#include "thriftservice/ThriftServiceImpl.h"

#include "catalogue/Catalogue.h"
#include "filemeta/FileMeta.h"
#include "localfile/fileprocess.h"

namespace thriftservice {

RPCService::Result_ MakeResult(int32_t code) {
  RPCService::Result_ r;
  r.Result_ = code;
  return r;
}

bool ThriftServiceImpl::refusedWhileBusy(ResultOut* ret) const {
  if (!busy()) return false;
  *ret = MakeResult(RPCService::kResultBusy);
  return true;
}

ThriftServiceImpl::ThriftServiceImpl() : tp(std::make_unique<localfile::ThumbProcess>()) {}

ThriftServiceImpl::~ThriftServiceImpl() = default;

void ThriftServiceImpl::Init(datalayer::VelmoraDB& db, const localfile::ThumbProcess& engine,
                             process::SvcConf& conf) {
  database = &db;
  ops = std::make_unique<catalogue::Catalogue>(db);
  *tp = engine;  // this object's own copy: own state, counters and stop flag
  filemeta::FileMetaSetUp metaSetUp;
  metaSetUp.exiv = tp->ExivDll;
  metaSetUp.probe = filemeta::ProbeBeside(tp->VideoConvert);
  metaSetUp.cancel = tp->TObj.Cancel;
  meta = std::make_unique<filemeta::FileMeta>(db, std::move(metaSetUp));
  appConf = &conf;
  isLoadFile.store(false);
}

}  // namespace thriftservice
