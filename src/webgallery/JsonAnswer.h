// JSON answers of the web gallery's API.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/JsonString.h"
#include "platform/http/Message.h"

namespace webgallery {

inline constexpr const char kJsonType[] = "application/json; charset=utf-8";

// `status` with the record as compact JSON, never cached.
void WriteJson(platform::http::Response* out, const nlohmann::json& record, unsigned status = 200);
// `status` with {"Error": text}.
void WriteJsonError(platform::http::Response* out, unsigned status, const std::string& text);

}  // namespace webgallery
