#include "util/base64.h"

#include <array>
#include <cstdint>

namespace util {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kSkip = 0xFE;  // a line break
constexpr uint8_t kBad = 0xFF;   // not part of base64 text ("=" is handled apart)

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['\r'] = kSkip;
  t['\n'] = kSkip;
  return t;
}

constexpr std::array<uint8_t, 256> kTable = MakeTable();

Error Illegal(size_t at) { return Errorf("illegal base64 data at input byte %zu", at); }

}  // namespace

Error Base64Decode(std::string_view text, std::string* out) {
  out->clear();
  out->resize(text.size() / 4 * 3 + 3);
  char* dst = out->data();
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  // Whole groups of four alphabet characters go four at a time; anything
  // else (padding, a line break, a bad byte) one character at a time.
  auto fastGroups = [&] {
    while (i + 4 <= n) {
      uint8_t a = kTable[src[i]], b = kTable[src[i + 1]], c = kTable[src[i + 2]], d = kTable[src[i + 3]];
      if ((a | b | c | d) & 0xC0) return;
      uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
      dst[0] = static_cast<char>(v >> 16);
      dst[1] = static_cast<char>(v >> 8);
      dst[2] = static_cast<char>(v);
      dst += 3;
      i += 4;
    }
  };
  uint32_t group = 0;
  int have = 0;       // characters of the current group
  int padding = 0;    // "=" seen in the current group
  size_t groupStart = i;
  bool ended = false;  // a padded group was complete: only line breaks may follow
  for (;; ++i) {
    if (have == 0 && !ended) fastGroups();
    if (i >= n) break;
    const unsigned char ch = src[i];
    const uint8_t v = kTable[ch];
    if (v == kSkip) continue;
    if (ended) {
      out->clear();
      return Illegal(i);
    }
    if (have == 0) groupStart = i;
    if (ch == '=') {
      // Padding may stand only in the last two places of a group.
      if (have < 2) {
        out->clear();
        return Illegal(i);
      }
      ++padding;
      ++have;
    } else if (v == kBad || padding > 0) {
      out->clear();
      return Illegal(i);
    } else {
      group = (group << 6) | v;
      ++have;
    }
    if (have == 4) {
      if (padding == 0) {
        *dst++ = static_cast<char>(group >> 16);
        *dst++ = static_cast<char>(group >> 8);
        *dst++ = static_cast<char>(group);
      } else if (padding == 1) {
        group <<= 6;
        *dst++ = static_cast<char>(group >> 16);
        *dst++ = static_cast<char>(group >> 8);
        ended = true;
      } else {
        group <<= 12;
        *dst++ = static_cast<char>(group >> 16);
        ended = true;
      }
      group = 0;
      have = 0;
      padding = 0;
    }
  }
  if (have != 0) {
    out->clear();
    return Illegal(groupStart);
  }
  out->resize(static_cast<size_t>(dst - out->data()));
  return Error();
}

std::string Base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (rest == 2) v |= uint32_t{p[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace util
