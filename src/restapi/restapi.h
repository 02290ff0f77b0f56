// The phone API's result codes and its request and response records.
//
// Requests are decoded from JSON bodies by the rules of JsonCodec.h (keys
// matched ignoring case, the last duplicate wins, wrong types fail); their
// long texts refer to the body they were decoded from (JsonText).
// Responses are encoded with every field present, in field order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/Error.h"
#include "restapi/JsonCodec.h"

namespace restapi {

// Result codes carried in the field "Result" of answers with status 200.
inline constexpr int64_t REST_SUCCESS = 0;
inline constexpr int64_t REST_REGCODEERR = 3;
inline constexpr int64_t REST_AUTHCODEERR = 4;
inline constexpr int64_t REST_FILEEXIST = 15;
inline constexpr int64_t REST_UPLOADFINISH = 16;
inline constexpr int64_t REST_DATAERR = 17;
inline constexpr int64_t REST_LABELERR = 50;
inline constexpr int64_t REST_MKDIRERR = 51;
inline constexpr int64_t REST_CREATEFILEERR = 52;
inline constexpr int64_t REST_METHODERR = 53;
inline constexpr int64_t REST_SVRUUIDERR = 54;

// "/check"
struct ServiceCheckRequest {
  JsonText Method;
  JsonText AppOsType;
  JsonText AppVer;
  Error Decode(std::string_view body);
};
struct ServiceCheckResponse {
  std::string ServerVer;
  int64_t Result = REST_SUCCESS;
  nlohmann::ordered_json ToJson() const;
};

// "/auth"
struct LocalLoginRequest {
  JsonText Method;
  JsonText RegCode;
  JsonText DeviceName;
  JsonText DeviceUUID;
  JsonText Latitude;   // key "Lat"
  JsonText Longitude;  // key "Long"
  Error Decode(std::string_view body);
};
struct LocalLoginResponse {
  std::string SvrVers;
  std::string SvrUUID;
  std::string AuthCode;
  std::string Validity;
  int64_t Result = REST_SUCCESS;
  nlohmann::ordered_json ToJson() const;
};

// Degrees as decimal text ("31.2304") to degrees x 1,000,000, truncated
// toward zero. A text that is not a decimal number, is not finite, or whose
// scaled value lies outside the 64-bit range gives 0.
int64_t ScaledDegrees(std::string_view text);

// "/uploadquery"
struct FileUploadQueryRequest {
  JsonText Method;
  JsonText SvrUUID;
  JsonText AuthCode;
  JsonText DeviceUUID;
  int64_t FReset = 0;
  Error Decode(std::string_view body);
};
struct FileUploadQueryResponse {
  std::string LUFTimestamp;
  int64_t Result = REST_SUCCESS;
  nlohmann::ordered_json ToJson() const;
};

// "/uploadrequest"
struct FileUploadRequest {
  JsonText Method;
  JsonText SvrUUID;
  JsonText AuthCode;
  JsonText DeviceUUID;
  JsonText FId;
  JsonText FType;
  JsonText FName;
  int64_t FTSize = 0;
  JsonText FAlbumName;
  JsonText FMd5;
  int64_t FReset = 0;
  int64_t FCrc32 = 0;
  JsonText FAddDate;
  JsonText FModifyDate;
  int64_t FDuration = 0;
  JsonText Latitude;
  JsonText Longitude;
  Error Decode(std::string_view body);
};

// "/file"
struct FileUploadData {
  JsonText Method;
  JsonText SvrUUID;
  JsonText AuthCode;
  JsonText DeviceUUID;
  JsonText FId;
  JsonText FType;
  JsonText FMd5;
  int64_t FOffset = 0;
  int64_t FCrc32 = 0;
  int64_t FDataLen = 0;
  JsonText FData;
  Error Decode(std::string_view body);
};

// The answer of "/uploadrequest" and "/file".
struct FileUploadResponse {
  std::string FId;
  std::string FMd5;
  int64_t FOffset = 0;
  int64_t Result = REST_SUCCESS;
  nlohmann::ordered_json ToJson() const;
};

// "/manlogo"
struct TestRequest {
  JsonText Platform;   // key "platform"
  JsonText Arch;       // "arch"
  JsonText OSType;     // "ostype"
  JsonText OSRelease;  // "osrelease"
  JsonText VLClient;   // "vlclient"
  JsonText Pcuuid;     // "pcuuid"
  JsonText Lat;        // "lat"
  JsonText Long;       // "long"
  Error Decode(std::string_view body);
};
struct TestResponse {
  std::string Html;    // key "html"
  std::string JSCode;  // key "js"
  nlohmann::ordered_json ToJson() const;
};

}  // namespace restapi
