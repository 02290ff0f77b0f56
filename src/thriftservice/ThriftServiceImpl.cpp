#include "thriftservice/ThriftServiceImpl.h"

#include "catalogue/Catalogue.h"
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
  appConf = &conf;
  isLoadFile.store(false);
}

}  // namespace thriftservice
