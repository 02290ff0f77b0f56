/*
 * Splits the text at its last colon and checks each half; the outputs are cleared first, so they
 * stay empty on any error.
 */
#include "webgallery/WebAddress.h"

#include <arpa/inet.h>

namespace webgallery {

Error ParseWebAddress(const std::string& text, std::string* host, std::string* port) {
  host->clear();
  port->clear();
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return Errorf("web address %s: no port (want 127.x.y.z:PORT)", text.c_str());
  const std::string h = text.substr(0, colon);
  const std::string p = text.substr(colon + 1);
  in_addr addr{};
  if (::inet_pton(AF_INET, h.c_str(), &addr) != 1) {
    return Errorf("web address %s: %s is not an IPv4 address", text.c_str(), h.c_str());
  }
  if ((ntohl(addr.s_addr) >> 24) != 127) {
    return Errorf("web address %s: only loopback addresses (127.0.0.0/8) are allowed", text.c_str());
  }
  // The digit and length tests come first so that std::stoul cannot throw; "00080" passes and is
  // stored as "80".
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(p) < 1 || std::stoul(p) > 65535) {
    return Errorf("web address %s: the port is a number from 1 to 65535", text.c_str());
  }
  *host = h;
  *port = std::to_string(std::stoul(p));
  return Error();
}

}  // namespace webgallery
