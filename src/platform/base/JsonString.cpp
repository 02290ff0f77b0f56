#include "platform/base/JsonString.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/base/Utf8.h"

namespace platform {

namespace {

const char kHex[] = "0123456789abcdef";

// Per byte: 0 copied as it is, 1 escaped; bytes from 0x80 are copied once the
// whole text is known to be valid UTF-8.
constexpr auto kEscape = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = 1;
  return t;
}();

// True when one of the eight bytes of `w` is below 0x20, '"' or '\\'.
bool WordNeedsEscape(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto zero = [&](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const uint64_t below = (w - kOnes * 0x20) & ~w & kHigh;
  return (below | zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\'))) != 0;
}

void AppendEscaped(std::string* out, std::string_view s) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    // Eight bytes at a time while none of them needs an escape.
    while (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (WordNeedsEscape(w)) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (kEscape[c] == 0) continue;
    out->append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      default: {
        const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out->append(text, 6);
      }
    }
  }
  out->append(s.data() + run, s.size() - run);
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view s) {
  out->push_back('"');
  if (ValidUtf8Prefix(s) == s.size()) {
    AppendEscaped(out, s);
  } else {
    std::string valid;
    AppendValidUtf8(&valid, s);
    AppendEscaped(out, valid);
  }
  out->push_back('"');
}

}  // namespace platform
