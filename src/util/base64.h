// Standard base64 (RFC 4648, section 4: the "+/" alphabet with "=" padding).
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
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

// Checks `text` as Base64Decode does and sets *size to the length of its
// data, without decoding it anywhere (0 on failure).
Error Base64DecodedSize(std::string_view text, uint64_t* size);

// Decodes `text` as Base64Decode does, in pieces of about `piece` bytes (at
// most piece + 3) held in one buffer of that size, handing each to `sink` in
// order with the offset of its first byte in the data. Stops at the first
// failure of the text or of the sink and returns it; the pieces before a
// failure of the text have been handed over, so a caller that must not see
// them checks the text with Base64DecodedSize first.
Error Base64DecodePieces(std::string_view text, size_t piece,
                         const std::function<Error(uint64_t offset, std::string_view data)>& sink);

// Encodes `data` with padding and no line breaks.
std::string Base64Encode(std::string_view data);

}  // namespace util
