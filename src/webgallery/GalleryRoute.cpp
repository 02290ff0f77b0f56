/*
 * Cuts request text into what the route table and handlers use: path segments stay undecoded,
 * query values are decoded after the split at & and =, and ids from either are checked as digits.
 */
#include "webgallery/GalleryRoute.h"

#include <cstdlib>

namespace webgallery {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      // "%4a" gives 4 * 16 + 10 = 74, the letter J; a % without two hex digits after it is kept as
      // is.
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string QueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(pos, amp - pos);
    const size_t eq = part.find('=');
    // The first match wins; names are compared undecoded, and with no = the whole part is the
    // name.
    if (part.substr(0, eq) == key) return eq == std::string::npos ? "" : PercentDecode(part.substr(eq + 1));
    pos = amp + 1;
  }
  return "";
}

bool ParseId(const std::string& s, int64_t* out) {
  // Ten digits at most cannot overflow strtoll; the range check then refuses 9999999999.
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t v = std::strtoll(s.c_str(), nullptr, 10);
  if (v < 1 || v > 2147483647) return false;
  *out = v;
  return true;
}

std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    // A doubled slash keeps an empty segment: "a//b" gives a, empty, b.
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

}  // namespace webgallery
