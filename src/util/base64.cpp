#include "util/base64.h"

#include <algorithm>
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

// Where a decoding stands between two slices of the text.
struct DecodeState {
  uint32_t group = 0;
  int have = 0;           // characters of the current group
  int padding = 0;        // "=" seen in the current group
  size_t groupStart = 0;  // where the current group started in the text
  bool ended = false;     // a padded group was complete: only line breaks may follow
  uint64_t produced = 0;  // bytes of data so far
};

// Decodes text[from, to) on from `st`; with kWrite the data goes to *dst,
// which is moved on (room for 3 bytes per group completed here).
template <bool kWrite>
Error DecodeSlice(std::string_view text, size_t from, size_t to, DecodeState& st, char** dst) {
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  char* out = kWrite ? *dst : nullptr;
  size_t i = from;
  // Whole groups of four alphabet characters go four at a time; anything
  // else (padding, a line break, a bad byte) one character at a time.
  auto fastGroups = [&] {
    while (i + 4 <= to) {
      uint8_t a = kTable[src[i]], b = kTable[src[i + 1]], c = kTable[src[i + 2]], d = kTable[src[i + 3]];
      if ((a | b | c | d) & 0xC0) return;
      if constexpr (kWrite) {
        uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        out[0] = static_cast<char>(v >> 16);
        out[1] = static_cast<char>(v >> 8);
        out[2] = static_cast<char>(v);
        out += 3;
      }
      st.produced += 3;
      i += 4;
    }
  };
  auto emit = [&](int bytes) {
    if constexpr (kWrite) {
      for (int k = 0; k < bytes; ++k) *out++ = static_cast<char>(st.group >> (16 - 8 * k));
    }
    st.produced += static_cast<uint64_t>(bytes);
  };
  for (;; ++i) {
    if (st.have == 0 && !st.ended) fastGroups();
    if (i >= to) break;
    const unsigned char ch = src[i];
    const uint8_t v = kTable[ch];
    if (v == kSkip) continue;
    if (st.ended) return Illegal(i);
    if (st.have == 0) st.groupStart = i;
    if (ch == '=') {
      // Padding may stand only in the last two places of a group.
      if (st.have < 2) return Illegal(i);
      ++st.padding;
      ++st.have;
    } else if (v == kBad || st.padding > 0) {
      return Illegal(i);
    } else {
      st.group = (st.group << 6) | v;
      ++st.have;
    }
    if (st.have == 4) {
      if (st.padding == 0) {
        emit(3);
      } else if (st.padding == 1) {
        st.group <<= 6;
        emit(2);
        st.ended = true;
      } else {
        st.group <<= 12;
        emit(1);
        st.ended = true;
      }
      st.group = 0;
      st.have = 0;
      st.padding = 0;
    }
  }
  if constexpr (kWrite) *dst = out;
  return Error();
}

// The failure of a text that ends inside a group, if it does.
Error Finish(const DecodeState& st) { return st.have != 0 ? Illegal(st.groupStart) : Error(); }

}  // namespace

Error Base64Decode(std::string_view text, std::string* out) {
  out->clear();
  out->resize(text.size() / 4 * 3 + 3);
  DecodeState st;
  char* dst = out->data();
  Error err = DecodeSlice<true>(text, 0, text.size(), st, &dst);
  if (!err) err = Finish(st);
  if (err) {
    out->clear();
    return err;
  }
  out->resize(static_cast<size_t>(dst - out->data()));
  return Error();
}

Error Base64DecodedSize(std::string_view text, uint64_t* size) {
  *size = 0;
  DecodeState st;
  Error err = DecodeSlice<false>(text, 0, text.size(), st, nullptr);
  if (!err) err = Finish(st);
  if (!err) *size = st.produced;
  return err;
}

Error Base64DecodePieces(std::string_view text, size_t piece,
                         const std::function<Error(uint64_t offset, std::string_view data)>& sink) {
  const size_t slice = std::max<size_t>(piece / 3, 1) * 4;
  std::string buffer(slice / 4 * 3 + 3, '\0');
  DecodeState st;
  for (size_t from = 0; from < text.size(); from += slice) {
    const size_t to = std::min(text.size(), from + slice);
    const uint64_t offset = st.produced;
    char* dst = buffer.data();
    if (Error err = DecodeSlice<true>(text, from, to, st, &dst)) return err;
    const size_t n = static_cast<size_t>(dst - buffer.data());
    if (n > 0) {
      if (Error err = sink(offset, std::string_view(buffer.data(), n))) return err;
    }
  }
  return Finish(st);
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
