// "/uploadquery": a paired phone asks for the add date of the last file the
// service received from it and may clear it.
#include "datalayer/records.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/restapi.h"

namespace restapi {

void HttpService::LastUploadFileDateQuery(ResponseWriter& w, const Request& r) {
  FileUploadQueryRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  FileUploadQueryResponse res;
  if (req.SvrUUID != ServerIdentifier()) {
    LOG_ERRORF("LastUploadFileDateQuery REST_SVRUUIDERR:%s", vlog::Quote(req.SvrUUID).c_str());
    res.Result = REST_SVRUUIDERR;
    w.WriteJson(res.ToJson());
    return;
  }
  {
    ClientInfosHold hold(*this);
    HttpServiceAuth* entry = nullptr;
    if (!HasExistLocalAuthInfo(req.AuthCode, &entry)) {
      LOG_ERROR("LastUploadFileDateQuery REST_AUTHCODEERR:");
      res.Result = REST_AUTHCODEERR;
    } else {
      if (req.FReset == 1) {
        entry->LastUploadFileTime.clear();
        // The catalogue logs a failed write; the date in memory stays cleared.
        (void)UpdateLastUploadFileTimeToDatabase({.FileLableId = entry->DeviceLabelId,
                                                  .ClientUUID = entry->DeviceUUID,
                                                  .AlbumName = entry->DeviceUUID,
                                                  .LastFileTimestamp = "",
                                                  .UploadTimestamp = ""});
      }
      res.LUFTimestamp = entry->LastUploadFileTime;
      LOG_DEBUGF("LastUploadFileDateQuery LastUploadFileTime:%s", vlog::Quote(res.LUFTimestamp).c_str());
      res.Result = REST_SUCCESS;
    }
  }
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
