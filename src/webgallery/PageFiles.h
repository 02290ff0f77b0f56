// The gallery's page files and its security headers. Which path names which
// built-in file is the gallery's own: "/" and "/duplicates" are the page
// (index.html), "/favicon.ico" the icon, "/<name>" any other file; the
// answers are the shared static-file answers (webstatic/StaticFiles.h) under
// the gallery's content security policy. Pure; thread-safe.
#pragma once

#include <string>

#include "platform/http/Message.h"

namespace webgallery {

// The answer to a GET or HEAD of `path` (a request's target without its
// query) outside "/api/": the file, 304, or 404 when no file has that name.
// The security headers are left to AddSecurityHeaders, as for every answer.
void ServePageFile(const platform::http::Request& request, const std::string& path,
                   platform::http::Response* out);

// The headers every answer of the gallery carries.
void AddSecurityHeaders(platform::http::Response* out);

}  // namespace webgallery
