// LinkFront: what the device link's HTTP server calls. The phone's page
// (phonepage/PhonePage.h) answers its own GETs of "/" and "/phone/<name>";
// every other request, and every refusal, goes to the JSON router (WebApi)
// unchanged, so the routes answer exactly as they do without the page.
//
// The page's answers come from memory and take no lock: they are served on
// the server's I/O threads, as "/check" is.
//
// Thread-safe: holds only the router, which is.
#pragma once

#include "platform/http/Message.h"
#include "restapi/web_api.h"

namespace restapi {

class LinkFront : public platform::http::Handler {
 public:
  explicit LinkFront(WebApi* api) : api_(api) {}

  bool ServesOnIoThread(const Request& request) override;
  void Serve(const Request& request, platform::http::Response* response) override;
  void Refuse(platform::http::Refusal why, platform::http::Response* response) override;

 private:
  WebApi* const api_;  // outlives this
};

}  // namespace restapi
