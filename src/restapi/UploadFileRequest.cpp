// "/uploadrequest": not built yet. The route is registered, so other methods get
// 405; a body is decoded by the common rules (500 when it cannot be), then
// the request is answered 501 {"Error":"Not implemented"}.
#include "restapi/HttpService.h"
#include "restapi/restapi.h"

namespace restapi {

void HttpService::UploadFileRequest(ResponseWriter& w, const Request& r) {
  FileUploadRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  w.WriteError(501, "Not implemented");
}

}  // namespace restapi
