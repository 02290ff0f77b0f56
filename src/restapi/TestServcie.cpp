// "/manlogo": takes a description of the caller's platform and answers the
// banner, once as HTML and once as a script that puts it into a web page.
#include <string>

#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/LogoConfig.h"
#include "restapi/restapi.h"

namespace restapi {

namespace {

std::string Anchor(const std::string& divAttrs, const std::string& imgSize) {
  return std::string("<a href=\"") + kLogoLinkAddress + "\" target=\"_blank\"><div" + divAttrs +
         "><img src=\"" + kLogoImageAddress + "\" " + imgSize + " ondragstart=\"return false;\"/></div></a>";
}

}  // namespace

void HttpService::TestServcie(ResponseWriter& w, const Request& r) {
  TestRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  // Each value quoted: LAN input printed on the console neither steers the
  // terminal nor starts a line of its own, and is bounded.
  std::string line = "{" + vlog::Quote(req.Platform) + " " + vlog::Quote(req.Arch) + " " +
                     vlog::Quote(req.OSType) + " " + vlog::Quote(req.OSRelease) + " " + vlog::Quote(req.VLClient) +
                     " " + vlog::Quote(req.Pcuuid) + " " + vlog::Quote(req.Lat) + " " + vlog::Quote(req.Long) +
                     "}\n";
  vlog::Print(line);  // queued: an I/O thread never waits for the output

  TestResponse res;
  res.Html = Anchor("", "width=\"100%\" height=\"100%\"");
  res.JSCode = "(function modify_top_right_menu_empty(){var html='" +
               Anchor(" style=\"margin-left:200px\"", "width=\"200px\" height=\"60px\"") +
               "';$(\"#top_right_menu_empty\").html(html);})();";
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
