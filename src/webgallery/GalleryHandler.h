// GalleryHandler: the web gallery's HTTP handler. It serves the page's
// built-in files and a JSON API over the catalogue, and sends originals and
// thumbnails by catalogue id.
//
// Every request first passes the rules of RequestRules.h (421/403), and
// every answer carries the security headers: a Content-Security-Policy that
// allows only the gallery's own scripts, styles, images and media (no inline
// script, no frames: frame-ancestors 'none'), X-Content-Type-Options:
// nosniff, Referrer-Policy: no-referrer and Cross-Origin-Resource-Policy:
// same-origin. No CORS header is ever sent.
//
// Requests are answered by a route table (GalleryRoutes.cpp: method, path
// pattern, handler); the table answers unknown paths (404) and wrong methods
// (405). Every route reads and changes the catalogue, and starts and watches
// imports, through the application core (app/Core.h), by the rules vlctl
// keeps too: changes are made while an import runs, beside its writes. A
// failed operation's code gives the HTTP status, in one place (StatusOf).
// Files are named only by catalogue id: no path from a request ever names a
// file.
//
// Photos the browser cannot decode are shown through previews made on their
// first view (PreviewAnswer.h); the preview folder is read, and held to its
// cap, as the handler is made.
//
// Thread-safe: beyond what it was made with it holds only the thumbnail
// places of listed files (ThumbCache.h) and the previews' index and runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/http/Message.h"
#include "webgallery/PreviewMaker.h"
#include "webgallery/ThumbCache.h"

namespace app {
class Core;
}

namespace webgallery {

struct Call;

struct GalleryConfig {
  std::string host;    // the listening address, for the Host rule
  std::string port;
  std::string appDir;  // the executable's folder: the duplicate report lies below it
  // Draws `text` as a QR code in SVG.
  std::function<Error(const std::string& text, std::string* svg)> qrSvg;
  // The previews' folder (PreviewCache.h) and the most they may take; an
  // empty folder turns previews off.
  std::string previewFolder;
  uint64_t previewCapBytes = 2ull << 30;
};

class GalleryHandler : public platform::http::Handler {
 public:
  GalleryHandler(app::Core* core, GalleryConfig config);

  // The port the server listens on, for the Host rule, when the
  // configured one was "0"; before serving.
  void UsePort(const std::string& port);

  bool ServesOnIoThread(const platform::http::Request& request) override;
  void Serve(const platform::http::Request& request, platform::http::Response* response) override;
  void Refuse(platform::http::Refusal why, platform::http::Response* response) override;

 private:
  // The route table and its handlers (GalleryRoutes.cpp).
  enum class Method { kGet, kPost };  // kGet: GET or HEAD; RequestRules lets only POST through beside them
  using RouteFn = void (GalleryHandler::*)(const Call& c);
  struct Route {
    Method method;
    const char* pattern;
    RouteFn handler;
  };
  static const std::vector<Route>& Routes();
  void route(const platform::http::Request& r, const std::string& path, const std::string& query,
             platform::http::Response* out);

  void serveAsset(const Call& c);  // the page's built-in files (GalleryHandler.cpp)
  void getOverview(const Call& c);
  void getCount(const Call& c);
  void getFiles(const Call& c);
  void getDevices(const Call& c);
  void getDuplicates(const Call& c);
  void getImport(const Call& c);
  void postImport(const Call& c);
  void getWatch(const Call& c);
  void postPairing(const Call& c);
  void getFile(const Call& c);
  void getThumb(const Call& c);
  void getOriginal(const Call& c);
  void getPreview(const Call& c);
  // The bytes of a file's "thumb", "original" or "preview".
  void sendFile(const Call& c, const std::string& what);
  void getMetadata(const Call& c);
  void postDetail(const Call& c);
  void postSelection(const Call& c);
  void postLabel(const Call& c);
  // An import runs: counts and listings are what it has catalogued so far.
  bool Importing() const;

  app::Core* const core_;
  const GalleryConfig config_;
  std::vector<std::string> hosts_;  // fixed before serving
  ThumbCache thumbs_;
  std::unique_ptr<PreviewCache> previewCache_;  // both null when previews are off
  std::unique_ptr<PreviewMaker> previews_;
};

}  // namespace webgallery
