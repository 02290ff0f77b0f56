// StaticFiles: the answers for a page's built-in files (HTML, CSS, JavaScript
// modules, icons), kept in memory in a table that cmake/embed_assets.cmake
// builds from the page's assets folder. The lookup, the ETag check, the
// content types and the security headers are the same for every page; what a
// page decides for itself (its content security policy, whether its server
// adds the headers to every answer) is its PagePolicy, and which targets name
// which file is the page's own code.
//
// Pure functions over memory: no lock, no disk. Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/Message.h"

namespace webstatic {

struct Asset {
  const char* name;           // the file's name, as the page asks for it
  const unsigned char* data;  // its bytes (followed by one 0 byte)
  size_t size;
  const char* digest;  // SHA-256 of the bytes, hexadecimal: the ETag's base
};

// The file called `name` in table[0, count), or null.
const Asset* FindAsset(const Asset* table, size_t count, std::string_view name);

// The Content-Type of a page file, by the end of its name.
const char* ContentTypeOf(std::string_view name);

// True when If-None-Match (null: none) is "*" or lists `etag`, compared
// weakly (a "W/" prefix is ignored).
bool NoneMatchHits(const std::string* ifNoneMatch, const std::string& etag);

// What differs from one page to the next.
struct PagePolicy {
  const char* csp;  // the Content-Security-Policy of every answer
  // True when the page's server adds the security headers to every answer
  // itself (then ServeAsset leaves them out); false when ServeAsset adds them.
  bool headersOnEveryAnswer;
};

// Content-Security-Policy (the page's), X-Content-Type-Options: nosniff,
// X-Frame-Options: DENY, Referrer-Policy: no-referrer and
// Cross-Origin-Resource-Policy: same-origin, in that order.
void AddSecurityHeaders(const PagePolicy& page, platform::http::Response* out);

// The answer to a GET of `asset`, appended to `out`: its ETag and
// Cache-Control: no-cache (the browser asks again each time, and gets 304
// while the file is unchanged), the security headers unless the page adds
// them, then 304 when If-None-Match names the ETag, or else 200 with the
// Content-Type and the bytes.
void ServeAsset(const PagePolicy& page, const Asset& asset, const platform::http::Request& request,
                platform::http::Response* out);

}  // namespace webstatic
