/*
 * Answers requests for built-in files from a table in memory. A page looks its file up with
 * FindAsset and passes it to ServeAsset, which builds the ETag from the stored digest, asks
 * NoneMatchHits whether the browser's copy is current, and sends either a bare 304 or the bytes.
 */
#include "webstatic/StaticFiles.h"

namespace webstatic {

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  // The length test must come first: with a shorter `s` the unsigned subtraction would wrap and
  // compare would throw.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

const Asset* FindAsset(const Asset* table, size_t count, std::string_view name) {
  for (size_t i = 0; i < count; ++i) {
    if (name == table[i].name) return &table[i];
  }
  return nullptr;
}

const char* ContentTypeOf(std::string_view name) {
  if (EndsWith(name, ".html")) return "text/html; charset=utf-8";
  if (EndsWith(name, ".css")) return "text/css; charset=utf-8";
  if (EndsWith(name, ".js")) return "text/javascript; charset=utf-8";
  if (EndsWith(name, ".svg")) return "image/svg+xml";
  if (EndsWith(name, ".png")) return "image/png";
  if (EndsWith(name, ".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

bool NoneMatchHits(const std::string* ifNoneMatch, const std::string& etag) {
  if (ifNoneMatch == nullptr) return false;
  const std::string_view v = *ifNoneMatch;
  if (Trim(v) == "*") return true;  // "*" stands alone; in a list it names no tag
  size_t pos = 0;
  // For "a", W/"b" (10 characters, quotes included) the comma at 3 moves pos to 4; the last tag
  // ends at 10, so pos becomes 11 and the loop ends.
  while (pos <= v.size()) {
    size_t comma = v.find(',', pos);
    if (comma == std::string_view::npos) comma = v.size();
    std::string_view tag = Trim(v.substr(pos, comma - pos));
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);  // weak comparison
    if (tag == etag) return true;
    pos = comma + 1;
  }
  return false;
}

// Headers are appended, not replaced, so a second call on one answer would send each twice;
// headersOnEveryAnswer lets ServeAsset avoid that.
void AddSecurityHeaders(const PagePolicy& page, platform::http::Response* out) {
  out->headers.emplace_back("Content-Security-Policy", page.csp);
  out->headers.emplace_back("X-Content-Type-Options", "nosniff");
  out->headers.emplace_back("X-Frame-Options", "DENY");
  out->headers.emplace_back("Referrer-Policy", "no-referrer");
  out->headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

void ServeAsset(const PagePolicy& page, const Asset& asset, const platform::http::Request& request,
                platform::http::Response* out) {
  const std::string etag = std::string("\"") + asset.digest + "\"";
  // The headers up to the If-None-Match test are added before it, so a 304 carries them as well.
  out->headers.emplace_back("ETag", etag);
  out->headers.emplace_back("Cache-Control", "no-cache");
  if (!page.headersOnEveryAnswer) AddSecurityHeaders(page, out);
  if (NoneMatchHits(request.Header("If-None-Match"), etag)) {
    out->status = 304;
    return;
  }
  out->status = 200;
  out->headers.emplace_back("Content-Type", ContentTypeOf(asset.name));
  // The length is given explicitly, so zero bytes inside an image are kept and the 0 byte after
  // the data is not sent.
  out->body.assign(reinterpret_cast<const char*>(asset.data), asset.size);
}

}  // namespace webstatic
