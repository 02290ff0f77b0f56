// Service information and pairing methods.
#include "app/Core.h"
#include "datalayer/database.h"
#include "restapi/HttpService.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "util/svruuid.h"
#include "vlsversion/version.h"

namespace thriftservice {

// Answers questions about the service itself: its version, the computer's id and position, the
// pairing text and the state of the catalogue. None of the methods asks whether an import is
// running. Only GetAppLoginInfo can return an error, and it does so before ret is written.
Error ThriftServiceImpl::GetServiceVersion(std::string* ret) {
  *ret = vlsversion::version;
  return Error();
}

Error ThriftServiceImpl::GetComputerInfo(std::optional<RPCService::ComputerInfo>* ret) {
  RPCService::ComputerInfo info;
  info.PCUUID = util::GetSvrUUID();
  int64_t lat = 0;
  int64_t lng = 0;
  // A catalogue error is not passed on: the position is then 0, 0.
  if (database->GetLocationFromLoginfo(&lat, &lng)) lat = lng = 0;
  info.Lat = Narrow(lat);
  info.Long = Narrow(lng);
  *ret = std::move(info);
  return Error();
}

Error ThriftServiceImpl::GetAppLoginInfo(std::string* ret) {
  restapi::AppLoginInfo info;
  // The text below needs both IPs and RegCode from this call; its port is the fixed 1012 and does
  // not come from info.
  if (Error err = restapi::HttpService::GetInstance().CreateAppLoginInfo(&info)) return err;
  *ret = "V:1;IP:" + info.IPs + ";PORT:1012;RCODE:" + info.RegCode + ";";
  return Error();
}

Error ThriftServiceImpl::GetCatalogueState(std::optional<RPCService::CatalogueState>* ret) {
  RPCService::CatalogueState state;
  app::Files& files = core_->files();
  state.Ready = files.Ready();
  state.CataloguePath = files.CataloguePath();
  // Ready is asked once and kept, so a reply that says ready goes out with an empty reason.
  state.Reason = state.Ready ? std::string() : files.NotReady();
  *ret = std::move(state);
  return Error();
}

}  // namespace thriftservice
