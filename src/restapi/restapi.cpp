/*
 * Translates between the JSON bodies of the REST calls and their request and response structs. A
 * handler decodes its request first, gives up if that fails, then fills a response and sends the
 * result of ToJson. The key texts are the contract with the clients and differ between messages: a
 * latitude is "Lat" at login, "Latitude" in an announcement and "lat" in the banner request.
 */
#include "restapi/restapi.h"

#include <charconv>
#include <cmath>

#include "restapi/JsonCodec.h"

namespace restapi {

Error ServiceCheckRequest::Decode(std::string_view body) {
  return DecodeJsonObject(body, {TextField("Method", &Method), TextField("AppOsType", &AppOsType),
                                 TextField("AppVer", &AppVer)});
}

nlohmann::ordered_json ServiceCheckResponse::ToJson() const {
  // ordered_json writes keys in the order they are assigned, so moving these lines changes the
  // answer's text.
  nlohmann::ordered_json j;
  j["ServerVer"] = ServerVer;
  j["Result"] = Result;
  return j;
}

Error LocalLoginRequest::Decode(std::string_view body) {
  return DecodeJsonObject(body, {TextField("Method", &Method), TextField("RegCode", &RegCode),
                                 TextField("DeviceName", &DeviceName), TextField("DeviceUUID", &DeviceUUID),
                                 TextField("Lat", &Latitude), TextField("Long", &Longitude)});
}

nlohmann::ordered_json LocalLoginResponse::ToJson() const {
  nlohmann::ordered_json j;
  j["SvrVers"] = SvrVers;
  j["SvrUUID"] = SvrUUID;
  j["AuthCode"] = AuthCode;
  j["Validity"] = Validity;
  j["Result"] = Result;
  return j;
}

// Turns decimal degrees into whole millionths, cut toward zero: "12.5" gives 12500000, "-0.25"
// gives -250000. Text that is not entirely one number, such as "12.5N", gives 0, which a caller
// cannot tell from a real zero.
int64_t ScaledDegrees(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;  // from_chars takes no plus sign
    // Without this check "+-5" would pass as -5 once the plus is skipped.
    if (first != last && *first == '-') return 0;
  }
  if (first == last || *first == '+') return 0;
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // from_chars also accepts "inf" and "nan", hence the isfinite test.
  if (ec != std::errc() || end != last || !std::isfinite(v)) return 0;
  // A finite v can still overflow here: 1e305 becomes infinite, and 1e20 becomes 1e26, too large
  // for int64_t. Casting such a value would be undefined, so the range is tested first.
  double scaled = v * 1000000.0;
  // 2^63 is exactly representable; every double below it in magnitude fits.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) return 0;
  return static_cast<int64_t>(scaled);
}

Error FileUploadQueryRequest::Decode(std::string_view body) {
  return DecodeJsonObject(body, {TextField("Method", &Method), TextField("SvrUUID", &SvrUUID),
                                 TextField("AuthCode", &AuthCode), TextField("DeviceUUID", &DeviceUUID),
                                 IntField("FReset", &FReset)});
}

nlohmann::ordered_json FileUploadQueryResponse::ToJson() const {
  nlohmann::ordered_json j;
  j["LUFTimestamp"] = LUFTimestamp;
  j["Result"] = Result;
  return j;
}

// FType is taken as text, but NewEntry derives the thumbnail kind from FName instead. The dates
// stay text as well.
Error FileUploadRequest::Decode(std::string_view body) {
  return DecodeJsonObject(
      body, {TextField("Method", &Method), TextField("SvrUUID", &SvrUUID), TextField("AuthCode", &AuthCode),
             TextField("DeviceUUID", &DeviceUUID), TextField("FId", &FId), TextField("FType", &FType),
             TextField("FName", &FName), IntField("FTSize", &FTSize), TextField("FAlbumName", &FAlbumName),
             TextField("FMd5", &FMd5), IntField("FReset", &FReset), IntField("FCrc32", &FCrc32),
             TextField("FAddDate", &FAddDate), TextField("FModifyDate", &FModifyDate),
             IntField("FDuration", &FDuration), TextField("Latitude", &Latitude),
             TextField("Longitude", &Longitude)});
}

// FData is still base64 here; TakeChunk decodes it later and requires exactly FDataLen decoded
// bytes.
Error FileUploadData::Decode(std::string_view body) {
  return DecodeJsonObject(
      body, {TextField("Method", &Method), TextField("SvrUUID", &SvrUUID), TextField("AuthCode", &AuthCode),
             TextField("DeviceUUID", &DeviceUUID), TextField("FId", &FId), TextField("FType", &FType),
             TextField("FMd5", &FMd5), IntField("FOffset", &FOffset), IntField("FCrc32", &FCrc32),
             IntField("FDataLen", &FDataLen), TextField("FData", &FData)});
}

nlohmann::ordered_json FileUploadResponse::ToJson() const {
  nlohmann::ordered_json j;
  j["FId"] = FId;
  j["FMd5"] = FMd5;
  // For a chunk this is the count of bytes held so far, and 0 once the last one has led to
  // completion.
  j["FOffset"] = FOffset;
  j["Result"] = Result;
  return j;
}

Error TestRequest::Decode(std::string_view body) {
  return DecodeJsonObject(body, {TextField("platform", &Platform), TextField("arch", &Arch),
                                 TextField("ostype", &OSType), TextField("osrelease", &OSRelease),
                                 TextField("vlclient", &VLClient), TextField("pcuuid", &Pcuuid),
                                 TextField("lat", &Lat), TextField("long", &Long)});
}

nlohmann::ordered_json TestResponse::ToJson() const {
  nlohmann::ordered_json j;
  j["html"] = Html;
  j["js"] = JSCode;
  return j;
}

}  // namespace restapi
