// The JSON API framework of the phone link: the router and the answer rules
// that every route shares.
//
// Routing: the request method, upper-cased, and the request target, exactly
// (no trailing slash, no parameters), select one route. A target that no
// route has is answered 404 {"Error":"Resource not found"}; one that exists
// under another method only, 405 {"Error":"Method not allowed"}.
//
// Every answer, errors included, carries "Content-Type: application/json;
// charset=utf-8" and "X-Powered-By: VLService". A fault that escapes a
// handler is written with its stack to standard error and answered 500
// {"Error":"Internal Server Error"}; so is a handler that writes no answer.
// A body over the server's limit is answered 413 {"Error":"Request body too
// large"}, an unparsable request 400 {"Error":"Bad request"}, a request whose
// body found no room in the server's body budget in time 503 {"Error":"Service
// busy"}.
//
// Threads: a route marked `onIoThread` (it takes no lock and touches no
// disk), and the router's own 404 and 405 answers, are served on the
// server's I/O threads; every other route on its workers.
//
// Thread-safe: the routes are fixed when the router is made, and Serve runs
// on any number of threads at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Error.h"
#include "platform/http/Message.h"

namespace restapi {

using Request = platform::http::Request;

inline constexpr const char kPoweredBy[] = "VLService";
inline constexpr const char kJsonContentType[] = "application/json; charset=utf-8";

// Writes the one answer of a request.
class ResponseWriter {
 public:
  explicit ResponseWriter(platform::http::Response* response) : response_(response) {}

  // Status 200 with the record as compact JSON.
  void WriteJson(const nlohmann::ordered_json& record);
  // `status` with {"Error": text}.
  void WriteError(unsigned status, const std::string& text);
  // True once an answer was written.
  bool Written() const { return written_; }

 private:
  platform::http::Response* response_;
  bool written_ = false;
};

using RouteHandler = std::function<void(ResponseWriter& w, const Request& r)>;

struct Route {
  std::string method;  // upper case
  std::string path;
  RouteHandler handler;
  bool onIoThread = false;  // answers at once: never waits for a lock, never touches the disk
};

class WebApi : public platform::http::Handler {
 public:
  // Makes the router from the routes, in their order. Fails when a route has
  // no handler, a method that is not upper case, a path that does not start
  // with "/", or the same method and path as an earlier one.
  static Error MakeRouter(std::vector<Route> routes, std::unique_ptr<WebApi>* out);

  bool ServesOnIoThread(const Request& request) override;
  void Serve(const Request& request, platform::http::Response* response) override;
  void Refuse(platform::http::Refusal why, platform::http::Response* response) override;

 private:
  explicit WebApi(std::vector<Route> routes) : routes_(std::move(routes)) {}
  // The route of the request; null for a path that no route has, or one
  // that exists under other methods only (*pathKnown then says which).
  const Route* find(const Request& request, bool* pathKnown) const;
  void route(const Request& request, ResponseWriter& w);

  const std::vector<Route> routes_;
};

// The error body {"Error": text}.
std::string ErrorBody(const std::string& text);

// Logs a failed decoding at the error level and answers it with status 500
// and {"Error": message}. The message names the failure's kind and offset,
// never the body's bytes.
void AnswerDecodeFailure(ResponseWriter& w, const Error& err);

// Decodes the request's body into `record` (a request record of restapi.h);
// on failure answers as AnswerDecodeFailure does and returns false.
template <typename Record>
bool DecodeRequest(const Request& r, ResponseWriter& w, Record* record) {
  Error err = record->Decode(r.body);
  if (!err) return true;
  AnswerDecodeFailure(w, err);
  return false;
}

}  // namespace restapi
