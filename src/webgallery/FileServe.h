// Sending a catalogued file (an original or its thumbnail) by its path as
// the catalogue holds it: never a path from a request. The answer carries
// Content-Length, Content-Type, an ETag, Cache-Control and Accept-Ranges,
// answers If-None-Match with 304 and one byte range with 206 (416 when it
// lies beyond the end), and sends the bytes from the open file in pieces.
// A file that is missing or not a regular file answers 404 with a JSON
// error. A file below a root (an original below its root path) is opened
// from that root without following a link on any component below it, so a
// folder swapped for a link after the import answers 404, never the file the
// link names.
#pragma once

#include <string>

#include "platform/http/Message.h"

namespace webgallery {

struct FileAnswer {
  std::string path;           // the catalogue's full path
  std::string root;           // the root path `path` lies below; empty: none
  std::string contentType;
  std::string etagBase;       // the content digest; the file's size and time are added
  std::string cacheControl;
  std::string downloadName;   // when set, Content-Disposition: attachment with this name
};

void ServeFile(const platform::http::Request& request, const FileAnswer& what, platform::http::Response* out);

// Content-Disposition for saving `name` (RFC 6266, with a plain-ASCII
// fallback name).
std::string AttachmentHeader(const std::string& name);

}  // namespace webgallery
