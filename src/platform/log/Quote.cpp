/*
 * Turns arbitrary bytes into printable text on one line. Quote first picks the cut on the raw
 * input with CharBoundary, then escapes only the kept part, so the limit counts input bytes and
 * the escaped result can be longer.
 */
#include "platform/log/Quote.h"

#include "platform/base/Utf8.h"

namespace vlog {

namespace {

void AppendHex(std::string* out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out->append("\\x");
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 0x0F]);
}

}  // namespace

void AppendEscaped(std::string* out, std::string_view text, bool escape_quote) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') {
        out->append("\\\\");
      } else if (c == '"' && escape_quote) {
        out->append("\\\"");
      } else {
        out->push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    switch (c) {
      case '\n': out->append("\\n"); ++i; continue;
      case '\t': out->append("\\t"); ++i; continue;
      case '\r': out->append("\\r"); ++i; continue;
      default: break;
    }
    if (c < 0x80) {  // the other C0 characters and DEL
      AppendHex(out, c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = platform::DecodeUtf8(text, i, &cp);
    // Stepping one byte past a bad one lets decoding resume at the next byte, which may start a
    // valid sequence.
    if (len == 0) {
      AppendHex(out, c);
      ++i;
    } else if (cp < 0xA0) {  // C1: each byte of its sequence
      // U+0085, stored as C2 85, comes out as "\xC2\x85".
      for (size_t k = 0; k < len; ++k) AppendHex(out, static_cast<unsigned char>(text[i + k]));
      i += len;
    } else {
      out->append(text.data() + i, len);
      i += len;
    }
  }
}

size_t CharBoundary(std::string_view text, size_t max) {
  if (text.size() <= max) return text.size();
  size_t i = 0;
  while (i < max) {
    uint32_t cp = 0;
    size_t len = platform::DecodeUtf8(text, i, &cp);
    if (len == 0) len = 1;
    // With max 4, "abc" followed by a two-byte character stops at 3, since 3 + 2 exceeds 4.
    if (i + len > max) break;
    i += len;
  }
  return i;
}

std::string Quote(std::string_view text) {
  const size_t keep = CharBoundary(text, kQuoteMax);
  std::string out;
  out.reserve(keep + 24);
  AppendEscaped(&out, text.substr(0, keep));
  // For 300 ASCII bytes, 256 are kept and the suffix reads "...(44 more bytes)".
  if (keep < text.size()) {
    out.append("...(");
    out.append(std::to_string(text.size() - keep));
    out.append(" more bytes)");
  }
  return out;
}

}  // namespace vlog
