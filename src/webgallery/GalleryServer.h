// GalleryServer: the web gallery's listener, an HTTP server of its own (its
// handler, limits, threads and admission rule) beside the phone link's.
//
// Limits: the page sends small JSON bodies only (1 MiB at most, 8 MiB for
// all bodies at once), at most 64 connections, 2 I/O threads and 8 workers
// (of which previews being made hold at most PreviewMaker::kMaxWaiting);
// a file answer may take 30 s for each piece the browser reads.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/base/Error.h"
#include "platform/http/HttpServer.h"
#include "webgallery/GalleryHandler.h"

namespace webgallery {

// The gallery server's limits.
platform::http::ServerLimits GalleryLimits();

class GalleryServer {
 public:
  GalleryServer(app::Core* core, GalleryConfig config);
  ~GalleryServer();
  GalleryServer(const GalleryServer&) = delete;
  GalleryServer& operator=(const GalleryServer&) = delete;

  // Listens on config.host:config.port with `admit` as the admission rule
  // (none: everyone), then serves on a thread of its own until Stop.
  Error Start(platform::http::AdmitFn admit);
  uint16_t Port() const { return server_.Port(); }
  void Stop();

 private:
  GalleryHandler handler_;
  platform::http::HttpServer server_;
  const std::string host_, port_;
  std::thread thread_;
};

}  // namespace webgallery
