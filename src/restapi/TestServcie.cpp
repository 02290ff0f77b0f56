// "/manlogo": takes a description of the caller's platform and answers the
// banner, once as HTML and once as a script that puts it into a web page.
#include <cstdio>
#include <string>

#include "restapi/HttpService.h"
#include "restapi/LogoConfig.h"
#include "restapi/restapi.h"

namespace restapi {

namespace {

// `text` with every control character (C0, DEL, and C1 as UTF-8) made "?",
// so that LAN input printed on the console cannot steer the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out.push_back('?');
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out.push_back('?');
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Anchor(const std::string& divAttrs, const std::string& imgSize) {
  return std::string("<a href=\"") + kLogoLinkAddress + "\" target=\"_blank\"><div" + divAttrs +
         "><img src=\"" + kLogoImageAddress + "\" " + imgSize + " ondragstart=\"return false;\"/></div></a>";
}

}  // namespace

void HttpService::TestServcie(ResponseWriter& w, const Request& r) {
  TestRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  std::string line = "{" + Printable(req.Platform) + " " + Printable(req.Arch) + " " + Printable(req.OSType) +
                     " " + Printable(req.OSRelease) + " " + Printable(req.VLClient) + " " +
                     Printable(req.Pcuuid) + " " + Printable(req.Lat) + " " + Printable(req.Long) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  TestResponse res;
  res.Html = Anchor("", "width=\"100%\" height=\"100%\"");
  res.JSCode = "(function modify_top_right_menu_empty(){var html='" +
               Anchor(" style=\"margin-left:200px\"", "width=\"200px\" height=\"60px\"") +
               "';$(\"#top_right_menu_empty\").html(html);})();";
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
