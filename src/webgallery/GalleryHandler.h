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
// Reads and changes go through this system's catalogue operations
// (catalogue/Catalogue.h), by the rules vlctl keeps too; an import in
// progress refuses changes (409). What only the service does (an import,
// deleting a file for good, a file's detail, pairing) goes through the RPC
// handler object in this process, as a local client's calls would. Files are named only by catalogue id: no path from a request ever
// names a file.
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
  void route(const platform::http::Request& r, const std::string& path, const std::string& query,
             platform::http::Response* out);
  // An import runs: counts and listings are what it has catalogued so far.
  bool Importing() const;

  app::Core* const core_;
  const GalleryConfig config_;
  std::vector<std::string> hosts_;  // fixed before serving
  ThumbCache thumbs_;
  std::unique_ptr<PreviewCache> previewCache_;  // both null when previews are off
  std::unique_ptr<PreviewMaker> previews_;
};

// The headers every answer carries.
void AddSecurityHeaders(platform::http::Response* out);

}  // namespace webgallery
