/*
 * Copies text into a quoted JSON string in runs: plain bytes are appended together, and each byte
 * that needs an escape ends a run.
 */
#include "platform/base/JsonString.h"

#include "platform/base/Utf8.h"

namespace platform {

namespace {

const char kHex[] = "0123456789abcdef";

}  // namespace

void AppendJsonString(std::string* out, std::string_view s) {
  // Declared outside the if because s may end up viewing it.
  std::string valid;
  if (platform::ValidUtf8Prefix(s) != s.size()) {
    platform::AppendValidUtf8(&valid, s);
    s = valid;
  }
  out->push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not fall below 0x20.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      default:
        *out += "\\u00";
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 15]);
    }
  }
  out->append(s.data() + run, s.size() - run);
  out->push_back('"');
}

}  // namespace platform
