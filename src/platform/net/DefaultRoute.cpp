/*
 * Turns the kernel's routing table into a list of local IPv4 addresses, best default route first.
 * DefaultRouteIPv4Addresses reads the table, has DefaultRouteInterfaces reduce it to interface
 * names, then looks each name up in the getifaddrs list. The order of the names decides the order
 * of the addresses.
 */
#include "platform/net/DefaultRoute.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::net {

namespace {

const unsigned kRouteUp = 0x1;  // RTF_UP

}  // namespace

std::vector<std::string> DefaultRouteInterfaces(std::string_view table) {
  struct Found {
    std::string name;
    long metric;
    size_t order;
  };
  std::vector<Found> found;
  std::istringstream in{std::string(table)};
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name, dest, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> name >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    char* end = nullptr;
    const unsigned long fl = std::strtoul(flags.c_str(), &end, 16);
    if (*end != '\0' || (fl & kRouteUp) == 0) continue;
    // Only zero matters here, so the byte order of the hexadecimal words does not. Destination
    // 00000000 with mask 00000000 passes; destination 0001A8C0 is skipped.
    if (std::strtoul(dest.c_str(), nullptr, 16) != 0 || std::strtoul(mask.c_str(), nullptr, 16) != 0) continue;
    const long m = std::strtol(metric.c_str(), nullptr, 10);
    found.push_back({name, m, found.size()});
  }
  // Equal metrics keep their table order: eth0 at 100, wlan0 at 50 and eth1 at 100 become wlan0,
  // eth0, eth1.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.metric < b.metric; });
  std::vector<std::string> names;
  for (const Found& f : found) {
    // An interface with several default routes keeps the place of its lowest metric.
    if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
  }
  return names;
}

std::vector<std::string> DefaultRouteIPv4Addresses() {
  std::ifstream file("/proc/net/route");
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<std::string> names = DefaultRouteInterfaces(text.str());
  std::vector<std::string> result;
  if (names.empty()) return result;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  // Names form the outer loop because getifaddrs has an order of its own; swapping the loops would
  // lose the metric order.
  for (const std::string& name : names) {
    for (struct ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
      if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET || name != ifa->ifa_name) continue;
      if ((ifa->ifa_flags & IFF_UP) == 0) continue;
      const auto* sin = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr);
      if ((ntohl(sin->sin_addr.s_addr) >> 24) == 127) continue;
      char t[INET_ADDRSTRLEN];
      if (inet_ntop(AF_INET, &sin->sin_addr, t, sizeof t) == nullptr) continue;
      if (std::find(result.begin(), result.end(), t) == result.end()) result.emplace_back(t);
    }
  }
  freeifaddrs(list);
  return result;
}

}  // namespace platform::net
