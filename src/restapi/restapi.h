// The phone API's result codes and its request and response records.
//
// Requests are decoded from JSON bodies by the rules of JsonCodec.h (keys
// matched ignoring case, the last duplicate wins, wrong types fail).
// Responses are encoded with every field present, in field order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/Error.h"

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
  std::string Method;
  std::string AppOsType;
  std::string AppVer;
  Error Decode(std::string_view body);
};
struct ServiceCheckResponse {
  std::string ServerVer;
  int64_t Result = REST_SUCCESS;
  nlohmann::ordered_json ToJson() const;
};

// "/auth"
struct LocalLoginRequest {
  std::string Method;
  std::string RegCode;
  std::string DeviceName;
  std::string DeviceUUID;
  std::string Latitude;   // key "Lat"
  std::string Longitude;  // key "Long"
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
int64_t ScaledDegrees(const std::string& text);

// "/uploadquery"
struct FileUploadQueryRequest {
  std::string Method;
  std::string SvrUUID;
  std::string AuthCode;
  std::string DeviceUUID;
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
  std::string Method;
  std::string SvrUUID;
  std::string AuthCode;
  std::string DeviceUUID;
  std::string FId;
  std::string FType;
  std::string FName;
  int64_t FTSize = 0;
  std::string FAlbumName;
  std::string FMd5;
  int64_t FReset = 0;
  int64_t FCrc32 = 0;
  std::string FAddDate;
  std::string FModifyDate;
  int64_t FDuration = 0;
  std::string Latitude;
  std::string Longitude;
  Error Decode(std::string_view body);
};

// "/file"
struct FileUploadData {
  std::string Method;
  std::string SvrUUID;
  std::string AuthCode;
  std::string DeviceUUID;
  std::string FId;
  std::string FType;
  std::string FMd5;
  int64_t FOffset = 0;
  int64_t FCrc32 = 0;
  int64_t FDataLen = 0;
  std::string FData;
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
  std::string Platform;   // key "platform"
  std::string Arch;       // "arch"
  std::string OSType;     // "ostype"
  std::string OSRelease;  // "osrelease"
  std::string VLClient;   // "vlclient"
  std::string Pcuuid;     // "pcuuid"
  std::string Lat;        // "lat"
  std::string Long;       // "long"
  Error Decode(std::string_view body);
};
struct TestResponse {
  std::string Html;    // key "html"
  std::string JSCode;  // key "js"
  nlohmann::ordered_json ToJson() const;
};

}  // namespace restapi
