/*
 * Passes on the platform layer's list of local IPv4 addresses.
 */
#include "util/netutil.h"

#include "platform/net/LocalAddresses.h"

namespace util {

std::vector<std::string> GetSelfIPs() { return platform::net::LocalIPv4Addresses(); }

}  // namespace util
