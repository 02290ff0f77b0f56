/*
 * Decides from the method and headers alone whether a request is served, and gives the first rule
 * it breaks as the reason. The Host and site tests come first, for any method; GET and HEAD are
 * then served, while a POST goes on to the marker, Origin and JSON tests.
 */
#include "webgallery/RequestRules.h"

#include <algorithm>

namespace webgallery {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// "application/json", with parameters allowed ("; charset=utf-8").
bool IsJson(const std::string* type) {
  if (type == nullptr) return false;
  std::string t = Lower(*type);
  const size_t semi = t.find(';');
  if (semi != std::string::npos) t.resize(semi);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t == "application/json";
}

}  // namespace

std::vector<std::string> AllowedHosts(const std::string& host, const std::string& port) {
  return {host + ":" + port, "localhost:" + port};
}

Decision DecideRequest(const platform::http::Request& r, const std::vector<std::string>& hosts) {
  // Exactly one Host naming the gallery, compared without letter case.
  const std::string* host = r.Header("Host");
  if (host == nullptr || r.HeaderCount("Host") != 1) return {Verdict::kMisdirected, "the Host header is missing"};
  const std::string h = Lower(*host);
  // Only the request's side was lowered, so the entries of `hosts` must be in lower case to match.
  if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) {
    return {Verdict::kMisdirected, "this server does not answer to that host name"};
  }
  const std::string* site = r.Header("Sec-Fetch-Site");
  // A client that does not send this header passes.
  if (site != nullptr && Lower(*site) == "cross-site") return {Verdict::kForbidden, "requests from other sites are refused"};
  if (r.method == "GET" || r.method == "HEAD") return {};
  if (r.method != "POST") return {Verdict::kForbidden, "changes are made with POST only"};
  const std::string* marker = r.Header(kMarkerHeader);
  if (marker == nullptr || *marker != "1") return {Verdict::kForbidden, "the request lacks the page's marker header"};
  const std::string* origin = r.Header("Origin");
  if (origin == nullptr || r.HeaderCount("Origin") != 1 || Lower(*origin) != "http://" + h) {
    return {Verdict::kForbidden, "the request does not come from this page"};
  }
  if (!IsJson(r.Header("Content-Type")) || r.HeaderCount("Content-Type") != 1) {
    return {Verdict::kForbidden, "a change is sent as a JSON body"};
  }
  return {};
}

}  // namespace webgallery
