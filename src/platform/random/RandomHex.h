// Secrets made from the operating system's random source (OpenSSL's
// RAND_bytes): pairing codes, catalogue keys.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/Error.h"

namespace platform {

// `bytes` random bytes as 2 * `bytes` upper-case hexadecimal digits. Fails,
// leaving `out` empty, when the random source cannot give them.
Error RandomUpperHex(size_t bytes, std::string* out);

}  // namespace platform
