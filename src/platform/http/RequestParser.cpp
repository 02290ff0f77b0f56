/*
 * Cuts a byte string into requests: each gets a fresh Beast parser, the bytes it used are dropped
 * from the front, and the finished request goes to the callback before the next one is begun.
 */
#include "platform/http/RequestParser.h"

#include "platform/http/BeastParser.h"

namespace platform::http {

ParseEnd ParseRequests(std::string_view bytes, const ServerLimits& limits,
                       const std::function<void(Request&&)>& onRequest) {
  namespace bhttp = boost::beast::http;
  while (!bytes.empty()) {
    detail::RequestParser parser;
    detail::ConfigureParser(parser, limits);
    while (!parser.is_done()) {
      boost::beast::error_code ec;
      size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == bhttp::error::need_more) {
        // The parser was given every byte left: they end inside the request.
        if (used == 0 || bytes.empty()) return ParseEnd::kIncomplete;
        // Some bytes were used and some are left, so the rest is offered again.
        continue;
      }
      if (ec == bhttp::error::body_limit) return ParseEnd::kBodyTooLarge;
      if (ec) return detail::IsMalformed(ec) ? ParseEnd::kMalformed : ParseEnd::kIncomplete;
      // Without this, a parser that took nothing and reported nothing would loop for ever.
      if (used == 0 && !parser.is_done()) return ParseEnd::kIncomplete;
    }
    onRequest(detail::TakeRequest(parser));
  }
  return ParseEnd::kConsumed;
}

}  // namespace platform::http
