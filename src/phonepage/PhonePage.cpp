#include "phonepage/PhonePage.h"

#include <string>

namespace phonepage {

namespace {

// Scripts, the Worker, styles and pictures only from this origin; requests
// only to it; no inline script or style, no plugins, no framing.
const char kCsp[] =
    "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsGet(const std::string& method) {
  return method.size() == 3 && (method[0] | 0x20) == 'g' && (method[1] | 0x20) == 'e' && (method[2] | 0x20) == 't';
}

// True when the If-None-Match field lists `etag` (or is "*").
bool NoneMatchHits(const std::string* field, const std::string& etag) {
  if (field == nullptr) return false;
  size_t i = 0;
  while (i < field->size()) {
    size_t comma = field->find(',', i);
    if (comma == std::string::npos) comma = field->size();
    std::string_view tag(field->data() + i, comma - i);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    i = comma + 1;
  }
  return false;
}

void AddStrictHeaders(platform::http::Response* out) {
  out->headers.emplace_back("Content-Security-Policy", kCsp);
  out->headers.emplace_back("X-Content-Type-Options", "nosniff");
  out->headers.emplace_back("X-Frame-Options", "DENY");
  out->headers.emplace_back("Referrer-Policy", "no-referrer");
  out->headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

}  // namespace

const char* ContentTypeOf(std::string_view name) {
  if (EndsWith(name, ".html")) return "text/html; charset=utf-8";
  if (EndsWith(name, ".css")) return "text/css; charset=utf-8";
  if (EndsWith(name, ".js")) return "text/javascript; charset=utf-8";
  if (EndsWith(name, ".svg")) return "image/svg+xml";
  if (EndsWith(name, ".png")) return "image/png";
  if (EndsWith(name, ".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

const Asset* AssetOf(std::string_view target) {
  const size_t q = target.find('?');
  if (q != std::string_view::npos) target = target.substr(0, q);
  if (target == "/") return FindAsset("index.html");
  constexpr std::string_view kPrefix = "/phone/";
  if (target.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  const std::string_view name = target.substr(kPrefix.size());
  if (name.empty() || name.find('/') != std::string_view::npos) return nullptr;
  return FindAsset(name);
}

bool Answers(const platform::http::Request& request) {
  return IsGet(request.method) && AssetOf(request.target) != nullptr;
}

void Serve(const platform::http::Request& request, platform::http::Response* out) {
  *out = platform::http::Response();
  const Asset* a = AssetOf(request.target);
  if (a == nullptr) {  // not reached through Answers; answered as the link's router would
    out->status = 404;
    out->headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    out->headers.emplace_back("X-Powered-By", "VLService");
    out->body = "{\"Error\":\"Resource not found\"}";
    AddStrictHeaders(out);
    return;
  }
  const std::string etag = std::string("\"") + a->digest + "\"";
  out->headers.emplace_back("ETag", etag);
  out->headers.emplace_back("Cache-Control", "no-cache");
  AddStrictHeaders(out);
  if (NoneMatchHits(request.Header("If-None-Match"), etag)) {
    out->status = 304;
    return;
  }
  out->status = 200;
  out->headers.emplace_back("Content-Type", ContentTypeOf(a->name));
  out->body.assign(reinterpret_cast<const char*>(a->data), a->size);
}

}  // namespace phonepage
