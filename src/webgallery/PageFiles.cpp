#include "webgallery/PageFiles.h"

#include "webgallery/Assets.h"
#include "webgallery/JsonAnswer.h"
#include "webstatic/StaticFiles.h"

namespace webgallery {

namespace {

const char kCsp[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; media-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The gallery's server adds the headers to every answer, its files' too.
constexpr webstatic::PagePolicy kPage{kCsp, /*headersOnEveryAnswer=*/true};

// The paths the page shows a view at: the timeline and the duplicate report.
bool IsPageRoute(const std::string& path) { return path == "/" || path == "/duplicates"; }

}  // namespace

void ServePageFile(const platform::http::Request& request, const std::string& path,
                   platform::http::Response* out) {
  // The page's own routes are the page; the icon also answers to the name
  // browsers ask for unbidden.
  const std::string name = IsPageRoute(path)          ? "index.html"
                           : path == "/favicon.ico" ? "icon.svg"
                                                    : path.substr(1);
  const Asset* a = name.find('/') == std::string::npos ? FindAsset(name) : nullptr;
  if (a == nullptr) return WriteJsonError(out, 404, "Resource not found");
  webstatic::ServeAsset(kPage, *a, request, out);
}

void AddSecurityHeaders(platform::http::Response* out) { webstatic::AddSecurityHeaders(kPage, out); }

}  // namespace webgallery
