/*
 * Runs the gallery's HTTP listener on a thread of its own. Start binds, passes the bound port to
 * the handler, sets the admission rule and then serves, in that order, so the rule is in place
 * before Serve runs; Stop stops the server and joins the thread.
 */
#include "webgallery/GalleryServer.h"

#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"

namespace webgallery {

platform::http::ServerLimits GalleryLimits() {
  platform::http::ServerLimits l;
  l.max_body = 1u << 20;
  l.max_connections = 64;
  // This cap and the per-peer body budget equal the totals, so one peer alone may use them up.
  l.max_connections_per_peer = 64;
  l.io_threads = 2;
  l.worker_threads = 8;
  l.body_budget = 8u << 20;
  l.body_budget_per_peer = 8u << 20;
  l.write_timeout = std::chrono::milliseconds(30000);
  return l;
}

GalleryServer::GalleryServer(app::Core* core, GalleryConfig config)
    : handler_(core, config), server_(&handler_, GalleryLimits()), host_(config.host), port_(config.port) {}

// Destroying a std::thread that is still joinable ends the process, so the join has to come first.
GalleryServer::~GalleryServer() { Stop(); }

Error GalleryServer::Start(platform::http::AdmitFn admit) {
  if (Error err = server_.Listen(host_, port_)) return err;
  handler_.UsePort(std::to_string(server_.Port()));
  if (admit) server_.SetAdmission(std::move(admit));
  thread_ = std::thread([this] {
    (void)platform::RunGuarded("web gallery", [this] {
      if (Error err = server_.Serve()) LOG_ERRORF("web gallery: %s", err.message().c_str());
    });
  });
  LOG_INFOF("web gallery on http://%s:%u/", host_.c_str(), static_cast<unsigned>(server_.Port()));
  return Error();
}

void GalleryServer::Stop() {
  server_.Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace webgallery
