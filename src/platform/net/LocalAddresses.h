// The computer's own IPv4 addresses.
#pragma once

#include <string>
#include <vector>

namespace platform::net {

// Dotted IPv4 addresses of the interfaces that are up, in interface order,
// without duplicates and without 127.0.0.0/8 (left out by address, not by the
// loopback flag, so test addresses on the loopback interface are listed).
// Empty when the interfaces cannot be listed.
std::vector<std::string> LocalIPv4Addresses();

}  // namespace platform::net
