// The computer's IPv4 addresses on its default route: the addresses of the
// interfaces through which the kernel's IPv4 routing table sends traffic for
// 0.0.0.0/0. Read from /proc/net/route and the interface list; nothing is
// sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// The interfaces that carry a default route (destination and mask 0, route
// up), in the table's order, best metric first, without duplicates. Pure:
// `table` is the text of /proc/net/route.
std::vector<std::string> DefaultRouteInterfaces(std::string_view table);

// The IPv4 addresses of those interfaces, in that order (127.0.0.0/8 left
// out). Empty when there is no default route or it cannot be read.
std::vector<std::string> DefaultRouteIPv4Addresses();

}  // namespace platform::net
