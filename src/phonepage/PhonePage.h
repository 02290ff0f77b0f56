// The page for a phone's browser, served by the device link on its own port
// beside the JSON routes: "GET /" answers the page (index.html), and
// "GET /phone/<name>" its other files. Every other request is left to the
// link's router, which answers it as before (404 for paths it does not know).
//
// Answers carry the strict headers of the gallery (webstatic/StaticFiles.h)
// with the page's own content security policy: no inline script and nothing
// from another origin. The files are in memory, so an answer takes no lock
// and touches no disk. Pure functions; thread-safe.
#pragma once

#include <string_view>

#include "phonepage/Assets.h"
#include "platform/http/Message.h"
#include "webstatic/StaticFiles.h"

namespace phonepage {

// The file that a GET of `target` asks for: "/" is index.html, "/phone/<name>"
// the file <name> (no further slash); a query is ignored. Null for any other
// target and for a name that is not built in.
const Asset* AssetOf(std::string_view target);

// True when the request is the page's: method GET (any letter case, as the
// link's router compares methods) and a target that AssetOf knows.
bool Answers(const platform::http::Request& request);

// The answer to a request that Answers: 200 with the file, its type and an
// ETag, or 304 when If-None-Match names that ETag; with the strict headers.
void Serve(const platform::http::Request& request, platform::http::Response* response);

// The Content-Type of a page file, by the end of its name.
using webstatic::ContentTypeOf;

}  // namespace phonepage
