/*
 * Carries byte names through UTF-16 and back by turning undecodable bytes into lone surrogates.
 * BytesToUtf16 makes these escapes and Utf16ToBytes undoes them; Utf16ToUtf8 shares the same walk,
 * FromUtf16, but replaces them. No clash can arise, because DecodeUtf8 refuses encoded surrogates,
 * so a lone surrogate in the output of BytesToUtf16 stands for a raw byte.
 */
#include "platform/dl/Utf16Name.h"

#include <cstdint>

#include "platform/base/Utf8.h"

namespace platform {
namespace {

void AppendUtf16(std::u16string* out, uint32_t cp) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600 here: the high ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
    // give 0xDE00.
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Walks UTF-16 units; `lone` decides what a lone surrogate becomes.
template <typename LoneFn>
std::string FromUtf16(std::u16string_view t, LoneFn lone) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    uint32_t u = t[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      AppendUtf8(&out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      lone(&out, u);
    } else {
      AppendUtf8(&out, u);
    }
  }
  return out;
}

}  // namespace

std::u16string BytesToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t cp = 0;
    size_t n = DecodeUtf8(bytes, i, &cp);
    if (n == 0) {
      // Only bytes 0x80-0xFF can fail to decode.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
      // Steps one byte only, since the next may start a valid sequence: E9 A9 78 becomes DCE9,
      // DCA9, 0078.
      ++i;
    } else {
      AppendUtf16(&out, cp);
      i += n;
    }
  }
  return out;
}

std::string Utf16ToBytes(std::u16string_view text) {
  return FromUtf16(text, [](std::string* out, uint32_t u) {
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out->push_back(static_cast<char>(u - 0xDC00));
    } else {
      AppendUtf8(out, 0xFFFD);
    }
  });
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return FromUtf16(text, [](std::string* out, uint32_t) { AppendUtf8(out, 0xFFFD); });
}

}  // namespace platform
