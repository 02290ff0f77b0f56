#include "webgallery/JsonAnswer.h"

#include "platform/base/Utf8.h"

namespace webgallery {

void AppendJsonString(std::string* out, std::string_view s) {
  std::string valid;
  if (platform::ValidUtf8Prefix(s) != s.size()) {
    platform::AppendValidUtf8(&valid, s);
    s = valid;
  }
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(s.data() + run, i - run);
    run = i + 1;
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else {
      out->append("\\u00");
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
  out->append(s.data() + run, s.size() - run);
  out->push_back('"');
}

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
