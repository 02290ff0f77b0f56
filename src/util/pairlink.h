// The links that pair a phone's browser: the pairing text (see
// GetAppLoginInfo) made into "http://<address>:<port>/#code=<code>", which
// opens the phone's page served on the link's port. The code travels in the
// fragment, which a browser never sends to a server, its log or a proxy.
#pragma once

#include <string>
#include <vector>

namespace util {

// One link per address of the pairing text: those in `preferred` (the
// addresses on the default route) first, in that order, then the others in
// the text's order. Empty when the text has no address, no port or no code.
// Pure.
std::vector<std::string> BrowserPairingLinks(const std::string& pairingText,
                                             const std::vector<std::string>& preferred);

// The same, with the addresses on this computer's default route first.
std::vector<std::string> BrowserPairingLinks(const std::string& pairingText);

}  // namespace util
