// Where the web gallery listens: "[Main] WebAddress" of the settings, a
// loopback IPv4 address with its port. The gallery is for this computer's
// own browser, so any address outside 127.0.0.0/8 is refused.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace webgallery {

inline constexpr const char kDefaultWebAddress[] = "127.0.0.1:19091";

// Splits "A.B.C.D:PORT" into host and port. Refuses a host that is not a
// dotted IPv4 address in 127.0.0.0/8, and a port outside 1..65535.
Error ParseWebAddress(const std::string& text, std::string* host, std::string* port);

}  // namespace webgallery
