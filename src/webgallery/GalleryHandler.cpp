/*
 * Takes requests from the HTTP server, applies the request rules and passes what they admit to the
 * route table. ServesOnIoThread chooses the thread, Serve produces the answer, and Refuse words
 * the answers for the server's own refusals. The allowed hosts are shared by all requests without
 * a lock, so they must be final before serving starts.
 */
#include "webgallery/GalleryHandler.h"

#include <exception>

#include "app/Core.h"
#include "platform/log/Log.h"
#include "webgallery/GalleryRoute.h"
#include "webgallery/JsonAnswer.h"
#include "webgallery/PageFiles.h"
#include "webgallery/RequestRules.h"

namespace webgallery {

namespace {

using platform::http::Request;
using platform::http::Response;

}  // namespace

// hosts_ is built from config_, not from the parameter, which has been moved from by then; this
// relies on config_ being declared first.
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
  // Stored only once Open has succeeded, so both pointers are set or both stay null. previews_
  // gets a raw pointer to the cache and is declared after it, so it is destroyed first.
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
  // For "/api/files/42/thumb?v=abc" the id is 42 and the version "abc"; both must lead to a noted
  // place. Anything that fails a step goes to a worker.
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
  // Added here as well, since this answer does not pass through Serve.
  AddSecurityHeaders(out);
}

void GalleryHandler::Serve(const Request& r, Response* out) {
  // Decided before the target is split or routed, so a refused request reaches no handler.
  const Decision d = DecideRequest(r, hosts_);
  if (d.verdict == Verdict::kMisdirected) {
    WriteJsonError(out, 421, d.why);
  } else if (d.verdict == Verdict::kForbidden) {
    WriteJsonError(out, 403, d.why);
  } else {
    const size_t q = r.target.find('?');
    // Without a "?" q is npos, and substr then takes the whole target.
    const std::string path = r.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : r.target.substr(q + 1);
    try {
      route(r, path, query, out);
    } catch (const std::exception& e) {
      // The exception's text goes to the log only; the client gets a fixed sentence.
      LOG_ERRORF("web gallery: %s %s: %s", r.method.c_str(), path.c_str(), e.what());
      WriteJsonError(out, 500, "Internal Server Error");
    }
  }
  // Placed after all branches, so refusals and failed requests carry these headers too.
  AddSecurityHeaders(out);
}

void GalleryHandler::serveAsset(const Call& c) { ServePageFile(c.r, c.path, c.out); }

}  // namespace webgallery
