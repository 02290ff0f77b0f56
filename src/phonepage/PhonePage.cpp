#include "phonepage/PhonePage.h"

#include <string>

namespace phonepage {

namespace {

// Scripts, the Worker, styles and pictures only from this origin; requests
// only to it; no inline script or style, no plugins, no framing.
const char kCsp[] =
    "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr webstatic::PagePolicy kPage{kCsp, /*headersOnEveryAnswer=*/false};

bool IsGet(const std::string& method) {
  return method.size() == 3 && (method[0] | 0x20) == 'g' && (method[1] | 0x20) == 'e' && (method[2] | 0x20) == 't';
}

}  // namespace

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
    webstatic::AddSecurityHeaders(kPage, out);
    return;
  }
  webstatic::ServeAsset(kPage, *a, request, out);
}

}  // namespace phonepage
