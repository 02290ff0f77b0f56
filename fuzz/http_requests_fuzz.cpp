// Fuzz target: the bytes a phone sends on one HTTP connection.
//
// The input is parsed as the server parses a connection (with a body limit
// of 1 MiB), each complete request is routed through the JSON API over the
// seven routes of the phone API, whose handlers decode their request records
// and answer them; then the input is decoded once more as each of the six
// request records. Faults are crashes, leaks and allocations beyond the body
// limit (run.sh refuses any allocation of 8 MiB).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/RequestParser.h"
#include "platform/log/Logger.h"
#include "restapi/restapi.h"
#include "restapi/web_api.h"

namespace {

using namespace restapi;

// A handler that decodes `Record` and answers its text fields, so that the
// encoder sees what the decoder let through.
template <typename Record, typename Answer>
RouteHandler Decoding(Answer answer) {
  return [answer](ResponseWriter& w, const Request& r) {
    Record rec;
    if (!DecodeRequest(r, w, &rec)) return;
    w.WriteJson(answer(rec));
  };
}

std::unique_ptr<WebApi> MakeApi() {
  vlog::InstallFilters({});  // no writers: decoding failures are not formatted or queued
  auto echo3 = [](std::string_view a, std::string_view b, int64_t n) {
    return nlohmann::ordered_json{{"a", a}, {"b", b}, {"n", n}};
  };
  std::unique_ptr<WebApi> api;
  (void)WebApi::MakeRouter(
      {
          {"GET", "/check", Decoding<ServiceCheckRequest>([=](auto& r) { return echo3(r.Method, r.AppVer, 0); })},
          {"POST", "/check", Decoding<ServiceCheckRequest>([=](auto& r) { return echo3(r.AppOsType, r.AppVer, 0); })},
          {"POST", "/auth",
           Decoding<LocalLoginRequest>([=](auto& r) { return echo3(r.RegCode, r.Latitude, ScaledDegrees(r.Longitude)); })},
          {"POST", "/uploadquery",
           Decoding<FileUploadQueryRequest>([=](auto& r) { return echo3(r.SvrUUID, r.AuthCode, r.FReset); })},
          {"POST", "/uploadrequest",
           Decoding<FileUploadRequest>([=](auto& r) { return echo3(r.FName, r.FMd5, r.FTSize); })},
          {"POST", "/file", Decoding<FileUploadData>([=](auto& r) { return echo3(r.FData, r.FMd5, r.FOffset); })},
          {"POST", "/manlogo", Decoding<TestRequest>([=](auto& r) { return echo3(r.Platform, r.Long, 0); })},
      },
      &api);
  return api;
}

template <typename Record>
void DecodeAs(const std::string& bytes) {
  Record rec;
  (void)rec.Decode(bytes);  // only crashes and allocations matter here
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<WebApi> api = MakeApi();
  platform::http::ServerLimits limits;
  limits.max_body = 1u << 20;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)platform::http::ParseRequests(bytes, limits, [](platform::http::Request&& r) {
    platform::http::Response res;
    api->Serve(r, &res);
  });
  platform::http::Response refused;
  api->Refuse(platform::http::Refusal::kBodyTooLarge, &refused);

  DecodeAs<ServiceCheckRequest>(bytes);
  DecodeAs<LocalLoginRequest>(bytes);
  DecodeAs<FileUploadQueryRequest>(bytes);
  DecodeAs<FileUploadRequest>(bytes);
  DecodeAs<FileUploadData>(bytes);
  DecodeAs<TestRequest>(bytes);
  return 0;
}
