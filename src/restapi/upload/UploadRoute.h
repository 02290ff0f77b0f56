// The checks at the top of "/uploadrequest" and "/file", written once: the
// body is decoded (a failure is answered 500), the server identifier
// compared (54), the device link's one lock taken and the auth code looked
// up (4); only then does the route's own step run, with the lock held, and
// its result code and offset are answered. Each route gives its log texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/restapi.h"
#include "restapi/web_api.h"

namespace restapi {

struct UploadRouteTexts {
  const char* serverMismatch;   // logged followed by the SvrUUID received
  const char* unknownAuthCode;  // logged alone: auth codes are never logged
};

// What a step gives beside its result code.
struct UploadStepOutput {
  int64_t offset = 0;  // the answer's FOffset
  // A line for standard output, written once the lock is released: no
  // output is ever written while a request holds the link's lock.
  std::string consoleLine;
};

// A route's step: called with clientInfosLock held (the functions given are
// declared REQUIRES(link.clientInfosLock)); answers the result code and fills
// the output.
template <typename Record>
using UploadRouteStep = int64_t (*)(HttpService& link, const Record& req, HttpServiceAuth& device,
                                    UploadStepOutput* out);

template <typename Record>
void ServeUploadRoute(HttpService& link, ResponseWriter& w, const Request& r, const UploadRouteTexts& texts,
                      UploadRouteStep<Record> step) {
  Record req;
  if (!DecodeRequest(r, w, &req)) return;
  FileUploadResponse res;
  UploadStepOutput out;
  if (req.SvrUUID != ServerIdentifier()) {
    LOG_ERRORF("%s%s", texts.serverMismatch, vlog::Quote(req.SvrUUID).c_str());
    res.Result = REST_SVRUUIDERR;
  } else {
    ClientInfosHold hold(link);
    HttpServiceAuth* device = nullptr;
    if (!link.HasExistLocalAuthInfo(req.AuthCode, &device)) {
      LOG_ERROR(texts.unknownAuthCode);
      res.Result = REST_AUTHCODEERR;
    } else if (link.database == nullptr || link.appConf == nullptr) {
      LOG_ERROR("the device link is not set up");
      res.Result = REST_DATAERR;
    } else {
      res.Result = step(link, req, *device, &out);
      res.FOffset = out.offset;
    }
  }
  if (!out.consoleLine.empty()) vlog::Print(out.consoleLine);  // queued: never waits for the output
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
