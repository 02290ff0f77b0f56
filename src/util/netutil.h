// The computer's own IPv4 addresses.
#pragma once

#include <string>
#include <vector>

namespace util {

// Dotted IPv4 addresses of the interfaces that are up, in a stable
// (interface) order, 127.0.0.0/8 left out. Empty when they cannot be listed.
std::vector<std::string> GetSelfIPs();

}  // namespace util
