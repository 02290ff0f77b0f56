// The request parser that the server and ParseRequests share (internal to
// platform/http).
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/http/HttpServer.h"
#include "platform/http/Message.h"

namespace platform::http::detail {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The limits, and eager parsing: the body is parsed as far as the bytes go.
inline void ConfigureParser(RequestParser& parser, const ServerLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.max_header));
  parser.body_limit(limits.max_body);
  parser.eager(true);
}

// The parsed request, its body moved out of the parser.
inline Request TakeRequest(RequestParser& parser) {
  auto& msg = parser.get();
  Request r;
  r.method = std::string(msg.method_string());
  r.target = std::string(msg.target());
  for (const auto& field : msg) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  r.body = std::move(msg.body());
  return r;
}

// True for a failure that the peer caused by sending something that is not a
// request (as against a timeout, a closed connection or a cut message).
inline bool IsMalformed(const boost::beast::error_code& ec) {
  namespace bhttp = boost::beast::http;
  if (ec.category() != bhttp::make_error_code(bhttp::error::bad_target).category()) return false;
  return ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_more && ec != bhttp::error::body_limit;
}

}  // namespace platform::http::detail
