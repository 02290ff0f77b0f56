// "/check": lets a phone test that the service answers at an address.
#include "platform/log/Log.h"
#include "restapi/HttpService.h"
#include "restapi/restapi.h"

namespace restapi {

void HttpService::HttpServiceCheck(ResponseWriter& w, const Request& r) {
  LOG_DEBUG("HttpServiceCheck, method");
  ServiceCheckRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  w.WriteJson(ServiceCheckResponse().ToJson());
}

}  // namespace restapi
