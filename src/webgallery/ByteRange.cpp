/*
 * Turns the Range and If-Range headers into an offset and a length. DecideRange starts from the
 * whole file and falls back to it whenever a header is absent, outdated or unreadable; only a
 * well-formed range that selects no byte is unsatisfiable.
 */
#include "webgallery/ByteRange.h"

#include <limits>

namespace webgallery {

namespace {

// Digits only, no sign, no overflow.
bool ParseNumber(const std::string& s, uint64_t* out) {
  // The largest 19-digit number is below 2^64, so the sum cannot overflow; 20 digits are refused
  // even where they would fit.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

RangeDecision DecideRange(const std::string* range, const std::string* ifRange, const std::string& etag,
                          uint64_t size) {
  RangeDecision whole{RangeDecision::kWhole, 0, size};
  if (range == nullptr) return whole;
  // A client holding part of an older file must get the new one whole, not a piece to join to the
  // old.
  if (ifRange != nullptr && Trim(*ifRange) != etag) return whole;
  const std::string r = Trim(*range);
  if (r.compare(0, 6, "bytes=") != 0) return whole;
  const std::string set = Trim(r.substr(6));
  if (set.find(',') != std::string::npos) return whole;
  const size_t dash = set.find('-');
  if (dash == std::string::npos) return whole;
  const std::string first = Trim(set.substr(0, dash));
  const std::string last = Trim(set.substr(dash + 1));
  uint64_t a = 0, b = 0;
  if (first.empty()) {
    // The last b bytes.
    if (!ParseNumber(last, &b)) return whole;
    if (b == 0 || size == 0) return {RangeDecision::kUnsatisfiable, 0, 0};
    if (b > size) b = size;
    // "bytes=-200" of 1,000 bytes gives offset 800, length 200.
    return {RangeDecision::kPartial, size - b, b};
  }
  if (!ParseNumber(first, &a)) return whole;
  if (last.empty()) {
    // An open end, "bytes=900-", is cut to the last byte below.
    b = std::numeric_limits<uint64_t>::max();
  } else if (!ParseNumber(last, &b) || b < a) {
    return whole;
  }
  // Also catches an empty file, so size - 1 below cannot wrap.
  if (a >= size) return {RangeDecision::kUnsatisfiable, 0, 0};
  if (b >= size) b = size - 1;
  return {RangeDecision::kPartial, a, b - a + 1};
}

}  // namespace webgallery
