/*
 * Sets up the RPC handler and supplies its shared helpers: the engine is allocated at
 * construction, then Init fills it and stores the pointers the other methods use.
 */
#include "thriftservice/ThriftServiceImpl.h"

#include "app/Core.h"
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

// Defined here because the header only forward-declares ThumbProcess, and unique_ptr needs the
// complete type to delete it.
ThriftServiceImpl::~ThriftServiceImpl() = default;

void ThriftServiceImpl::Init(datalayer::VelmoraDB& db, const localfile::ThumbProcess& engine,
                             process::SvcConf& conf) {
  database = &db;
  *tp = engine;  // this object's own copy: own state, counters and stop flag
  appConf = &conf;
  isLoadFile.store(false);
}

app::EngineLink ThriftServiceImpl::EngineLink() { return app::EngineLink{tp.get(), &isLoadFile}; }

}  // namespace thriftservice
