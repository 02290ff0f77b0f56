// Standard base64 (RFC 4648, section 4: the "+/" alphabet with "=" padding).
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Error.h"

namespace util {

// Decodes `text` into `out`. Line breaks ("\r", "\n") anywhere are skipped.
// What remains must be whole groups of four characters of the alphabet, with
// "=" only as the padding of the last group. On failure `out` is cleared and
// the error names the offset of the first offending byte of `text`; it never
// quotes the text.
Error Base64Decode(std::string_view text, std::string* out);

// Encodes `data` with padding and no line breaks.
std::string Base64Encode(std::string_view data);

}  // namespace util
