/*
 * Looks up header fields by a linear scan in the order sent, folding only A to Z when names are
 * compared, so the locale plays no part.
 */
#include "platform/http/Message.h"

namespace platform::http {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const std::string* Request::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // Points into `headers`: valid only while the request lives and its list is unchanged.
    if (SameName(n, name)) return &v;
  }
  return nullptr;
}

size_t Request::HeaderCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& field : headers) n += SameName(field.first, name) ? 1 : 0;
  return n;
}

}  // namespace platform::http
