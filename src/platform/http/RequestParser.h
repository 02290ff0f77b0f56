// Parsing of requests from bytes, with the limits and rules of HttpServer but
// without a socket: for tests and the fuzz target.
#pragma once

#include <functional>
#include <string_view>

#include "platform/http/HttpServer.h"
#include "platform/http/Message.h"

namespace platform::http {

enum class ParseEnd {
  kConsumed,      // every byte belonged to a complete request
  kIncomplete,    // the bytes end inside a request
  kBodyTooLarge,  // a request's body passes limits.max_body
  kMalformed,     // a request is not HTTP/1.x, or its header passes limits.max_header
};

// Parses the requests in `bytes` one after another, as the server reads a
// connection, calling `onRequest` for each complete one, until the bytes end
// or a request is refused.
ParseEnd ParseRequests(std::string_view bytes, const ServerLimits& limits,
                       const std::function<void(Request&&)>& onRequest);

}  // namespace platform::http
