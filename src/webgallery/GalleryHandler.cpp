#include "webgallery/GalleryHandler.h"

#include <exception>

#include "app/Core.h"
#include "platform/log/Log.h"
#include "webgallery/Assets.h"
#include "webgallery/ByteRange.h"
#include "webgallery/GalleryRoute.h"
#include "webgallery/JsonAnswer.h"
#include "webgallery/RequestRules.h"

namespace webgallery {

namespace {

using platform::http::Request;
using platform::http::Response;

const char kCsp[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; media-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string ContentTypeOfAsset(const std::string& name) {
  auto ends = [&](const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    return name.size() >= n && name.compare(name.size() - n, n, ext) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

// The paths the page shows a view at: the timeline and the duplicate report.
bool IsPageRoute(const std::string& path) { return path == "/" || path == "/duplicates"; }

}  // namespace

void AddSecurityHeaders(Response* out) {
  out->headers.emplace_back("Content-Security-Policy", kCsp);
  out->headers.emplace_back("X-Content-Type-Options", "nosniff");
  out->headers.emplace_back("X-Frame-Options", "DENY");
  out->headers.emplace_back("Referrer-Policy", "no-referrer");
  out->headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

GalleryHandler::GalleryHandler(app::Core* core, GalleryConfig config)
    : core_(core), config_(std::move(config)), hosts_(AllowedHosts(config_.host, config_.port)) {
  if (config_.previewFolder.empty()) {
    LOG_WARNING("web gallery: no thumbnail folder, so no previews: HEIF, TIFF and raw photos show as thumbnails");
    return;
  }
  auto cache = std::make_unique<PreviewCache>(config_.previewFolder, config_.previewCapBytes);
  if (Error err = cache->Open()) {
    LOG_ERRORF("web gallery: previews are off: %s", err.message().c_str());
    return;
  }
  previewCache_ = std::move(cache);
  previews_ = std::make_unique<PreviewMaker>(previewCache_.get());
}

bool GalleryHandler::Importing() const { return core_->import().Running(); }

void GalleryHandler::UsePort(const std::string& port) { hosts_ = AllowedHosts(config_.host, port); }

bool GalleryHandler::ServesOnIoThread(const Request& request) {
  // The page's files are in memory, and a thumbnail whose place a listing
  // noted needs no catalogue lookup: both are answered at once (a file's
  // bytes are read on the I/O thread in any case, piece by piece as they
  // are sent). Everything else reads the catalogue on a worker.
  const std::string& t = request.target;
  if (t.compare(0, 4, "/api") != 0) return true;
  if (t.compare(0, 11, "/api/files/") != 0) return false;
  const size_t slash = t.find('/', 11);
  const size_t q = t.find('?');
  int64_t id = 0;
  std::string path;
  return slash != std::string::npos && q != std::string::npos && t.compare(slash, q - slash, "/thumb") == 0 &&
         ParseId(t.substr(11, slash - 11), &id) && thumbs_.Find(id, QueryValue(t.substr(q + 1), "v"), &path);
}

void GalleryHandler::Refuse(platform::http::Refusal why, Response* out) {
  switch (why) {
    case platform::http::Refusal::kBodyTooLarge:
      WriteJsonError(out, 413, "Request body too large");
      break;
    case platform::http::Refusal::kBusy:
      WriteJsonError(out, 503, "Service busy");
      break;
    case platform::http::Refusal::kMalformed:
      WriteJsonError(out, 400, "Bad request");
      break;
  }
  AddSecurityHeaders(out);
}

void GalleryHandler::Serve(const Request& r, Response* out) {
  const Decision d = DecideRequest(r, hosts_);
  if (d.verdict == Verdict::kMisdirected) {
    WriteJsonError(out, 421, d.why);
  } else if (d.verdict == Verdict::kForbidden) {
    WriteJsonError(out, 403, d.why);
  } else {
    const size_t q = r.target.find('?');
    const std::string path = r.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : r.target.substr(q + 1);
    try {
      route(r, path, query, out);
    } catch (const std::exception& e) {
      LOG_ERRORF("web gallery: %s %s: %s", r.method.c_str(), path.c_str(), e.what());
      WriteJsonError(out, 500, "Internal Server Error");
    }
  }
  AddSecurityHeaders(out);
}

void GalleryHandler::serveAsset(const Call& c) {
  const Request& r = c.r;
  const std::string& path = c.path;
  Response* out = c.out;
  // The page's own routes are the page; the icon also answers to the name
  // browsers ask for unbidden.
  const std::string name = IsPageRoute(path)          ? "index.html"
                           : path == "/favicon.ico" ? "icon.svg"
                                                    : path.substr(1);
  const Asset* a = name.find('/') == std::string::npos ? FindAsset(name) : nullptr;
  if (a == nullptr) return WriteJsonError(out, 404, "Resource not found");
  const std::string etag = std::string("\"") + a->digest + "\"";
  out->headers.emplace_back("ETag", etag);
  out->headers.emplace_back("Cache-Control", "no-cache");
  if (NoneMatchHits(r.Header("If-None-Match"), etag)) {
    out->status = 304;
    return;
  }
  out->status = 200;
  out->headers.emplace_back("Content-Type", ContentTypeOfAsset(a->name));
  out->body.assign(reinterpret_cast<const char*>(a->data), a->size);
}

}  // namespace webgallery
