/*
 * Turns a pairing text of "KEY:value" fields separated by ";" into links a browser can open, one
 * per address. Port and code are checked first, then the addresses are filtered, put in order and
 * joined with them.
 */
#include "util/pairlink.h"

#include <algorithm>

#include "platform/net/DefaultRoute.h"

namespace util {

namespace {

// The value after "<key>:" up to the next ";", or the empty text.
std::string Field(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size() + 1, key + ":") == 0) return text.substr(at + key.size() + 1, end - at - key.size() - 1);
    at = end + 1;
  }
  return "";
}

// Empty text fails too, so a missing port or code yields no links.
bool AllOf(const std::string& s, const char* allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

std::vector<std::string> BrowserPairingLinks(const std::string& pairingText,
                                             const std::vector<std::string>& preferred) {
  std::vector<std::string> links;
  const std::string port = Field(pairingText, "PORT");
  const std::string code = Field(pairingText, "RCODE");
  if (!AllOf(port, "0123456789") || !AllOf(code, "0123456789ABCDEFabcdef")) return links;
  std::vector<std::string> listed;
  const std::string ips = Field(pairingText, "IP");
  size_t at = 0;
  while (at <= ips.size() && !ips.empty()) {
    size_t end = ips.find('|', at);
    if (end == std::string::npos) end = ips.size();
    std::string ip = ips.substr(at, end - at);
    // Empty items between bars and repeated addresses are dropped here.
    if (AllOf(ip, "0123456789.") && std::find(listed.begin(), listed.end(), ip) == listed.end()) listed.push_back(ip);
    at = end + 1;
  }
  std::vector<std::string> ordered;
  for (const std::string& p : preferred) {
    // `preferred` only reorders: listed A, B, C with preferred C, X gives C, A, B.
    if (std::find(listed.begin(), listed.end(), p) != listed.end() &&
        std::find(ordered.begin(), ordered.end(), p) == ordered.end()) {
      ordered.push_back(p);
    }
  }
  for (const std::string& ip : listed) {
    if (std::find(ordered.begin(), ordered.end(), ip) == ordered.end()) ordered.push_back(ip);
  }
  // The code sits after "#", a part browsers do not send in the request.
  for (const std::string& ip : ordered) links.push_back("http://" + ip + ":" + port + "/#code=" + code);
  return links;
}

std::vector<std::string> BrowserPairingLinks(const std::string& pairingText) {
  return BrowserPairingLinks(pairingText, platform::net::DefaultRouteIPv4Addresses());
}

}  // namespace util
