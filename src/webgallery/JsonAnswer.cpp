#include "webgallery/JsonAnswer.h"

namespace webgallery {

void WriteJson(platform::http::Response* out, const nlohmann::json& record, unsigned status) {
  out->status = status;
  out->headers.emplace_back("Content-Type", kJsonType);
  out->headers.emplace_back("Cache-Control", "no-store");
  // Invalid UTF-8 in a stored name becomes U+FFFD instead of failing.
  out->body = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out->file.reset();
}

void WriteJsonError(platform::http::Response* out, unsigned status, const std::string& text) {
  WriteJson(out, nlohmann::json{{"Error", text}}, status);
}

}  // namespace webgallery
