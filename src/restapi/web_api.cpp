/*
 * Matches requests against a fixed route list and sees that each leaves with a complete JSON
 * answer. MakeRouter checks the list once, so lookups can rely on upper-case methods and at most
 * one match per method and path. Serve lets the handler write into a local response, replaces that
 * with a 500 after a fault or a missing answer, then adds the common headers. Refuse builds its
 * answer from the refusal reason alone, without looking at the routes.
 */
#include "restapi/web_api.h"

#include <set>
#include <utility>

#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"
#include "restapi/JsonCodec.h"

namespace restapi {

namespace {

const char kNotFound[] = "Resource not found";
const char kMethodNotAllowed[] = "Method not allowed";
const char kInternalError[] = "Internal Server Error";
const char kTooLarge[] = "Request body too large";
const char kBadRequest[] = "Bad request";
const char kBusy[] = "Service busy";

// Changes only a to z, byte by byte, so the result does not depend on the locale.
std::string UpperAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The headers that every answer carries, errors included.
void FinishAnswer(platform::http::Response* response) {
  response->headers.clear();
  response->headers.emplace_back("Content-Type", kJsonContentType);
  response->headers.emplace_back("X-Powered-By", kPoweredBy);
}

}  // namespace

std::string ErrorBody(const std::string& text) {
  nlohmann::ordered_json j;
  j["Error"] = text;
  return EncodeJson(j);
}

void AnswerDecodeFailure(ResponseWriter& w, const Error& err) {
  LOG_ERROR(err.message());
  w.WriteError(500, err.message());
}

void ResponseWriter::WriteJson(const nlohmann::ordered_json& record) {
  response_->status = 200;
  response_->body = EncodeJson(record);
  written_ = true;
}

// A second write replaces the status and body of the first, so the last one wins.
void ResponseWriter::WriteError(unsigned status, const std::string& text) {
  response_->status = status;
  response_->body = ErrorBody(text);
  written_ = true;
}

Error WebApi::MakeRouter(std::vector<Route> routes, std::unique_ptr<WebApi>* out) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const Route& r : routes) {
    if (!r.handler) return Errorf("route %s %s: no handler", r.method.c_str(), r.path.c_str());
    if (r.method.empty() || r.method != UpperAscii(r.method)) {
      return Errorf("route %s %s: the method must be upper case", r.method.c_str(), r.path.c_str());
    }
    if (r.path.empty() || r.path[0] != '/') {
      return Errorf("route %s %s: the path must start with /", r.method.c_str(), r.path.c_str());
    }
    // The key is the pair, so one path may be registered under several methods.
    if (!seen.emplace(r.method, r.path).second) {
      return Errorf("route %s %s: registered twice", r.method.c_str(), r.path.c_str());
    }
  }
  out->reset(new WebApi(std::move(routes)));
  return Error();
}

const Route* WebApi::find(const Request& request, bool* pathKnown) const {
  const std::string method = UpperAscii(request.method);
  *pathKnown = false;
  // A path match under another method does not end the scan, as a later route may have the right
  // one. With GET /a and POST /a registered, PUT /a returns null with *pathKnown true, which route
  // answers 405.
  for (const Route& r : routes_) {
    if (r.path != request.target) continue;
    *pathKnown = true;
    if (r.method == method) return &r;
  }
  return nullptr;
}

void WebApi::route(const Request& request, ResponseWriter& w) {
  bool pathKnown = false;
  if (const Route* r = find(request, &pathKnown)) {
    r->handler(w, request);
    return;
  }
  w.WriteError(pathKnown ? 405 : 404, pathKnown ? kMethodNotAllowed : kNotFound);
}

bool WebApi::ServesOnIoThread(const Request& request) {
  bool pathKnown = false;
  const Route* r = find(request, &pathKnown);
  return r == nullptr || r->onIoThread;  // 404 and 405 are answered at once
}

void WebApi::Serve(const Request& request, platform::http::Response* response) {
  platform::http::Response answer;
  ResponseWriter w(&answer);
  bool fault = platform::RunGuardedToStderr("http handler fault", [&] { route(request, w); });
  if (fault || !w.Written()) {
    // A handler may have written part or all of an answer before it faulted; starting from an
    // empty response keeps that out of the 500.
    answer = platform::http::Response();
    ResponseWriter(&answer).WriteError(500, kInternalError);
  }
  FinishAnswer(&answer);
  *response = std::move(answer);
}

void WebApi::Refuse(platform::http::Refusal why, platform::http::Response* response) {
  *response = platform::http::Response();
  ResponseWriter w(response);
  switch (why) {
    case platform::http::Refusal::kBodyTooLarge:
      w.WriteError(413, kTooLarge);
      break;
    case platform::http::Refusal::kBusy:
      w.WriteError(503, kBusy);
      break;
    case platform::http::Refusal::kMalformed:
    // A refusal reason without a case of its own is answered 400 as well.
    default:
      w.WriteError(400, kBadRequest);
      break;
  }
  FinishAnswer(response);
}

}  // namespace restapi
