// Which requests the web gallery serves. A browser on this computer can be
// made to send requests by any site it visits, so before any route runs:
//  - the Host header must name the gallery itself (its address with the
//    port, or localhost with the port), else 421: a site that points its own
//    name at 127.0.0.1 (DNS rebinding) never gets its requests served;
//  - GET and HEAD change nothing; every other request changes something and
//    must be a POST with a JSON body, the marker header X-VL-Request: 1 and
//    an Origin equal to the page's own ("http://" and the Host), else 403.
//    Another site cannot set that header without a CORS preflight, which the
//    gallery never answers with CORS headers;
//  - a read that the browser marks as made for another site
//    (Sec-Fetch-Site: cross-site) is refused 403, so no site can embed the
//    photos.
// Pure decision over the request's facts; tested as a table.
#pragma once

#include <string>
#include <vector>

#include "platform/http/Message.h"

namespace webgallery {

inline constexpr const char kMarkerHeader[] = "X-VL-Request";

enum class Verdict { kServe, kMisdirected, kForbidden };

struct Decision {
  Verdict verdict = Verdict::kServe;
  const char* why = "";  // for the error answer and the log
};

// `hosts` are the Host values the gallery answers to ("127.0.0.1:19091",
// "localhost:19091").
Decision DecideRequest(const platform::http::Request& request, const std::vector<std::string>& hosts);

// The Host values for a gallery at `host`:`port`.
std::vector<std::string> AllowedHosts(const std::string& host, const std::string& port);

}  // namespace webgallery
