// UTF-8 decoding and encoding of single characters.
//
// Linux file names and texts from outside are bytes that may not be UTF-8;
// callers decide what an invalid sequence becomes. Pure functions; safe from
// any thread. Depends on nothing but the standard library, so the metadata
// library compiles it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decodes the UTF-8 sequence at s[i] into *cp and returns its length, or 0
// when the bytes there are not a valid sequence (a stray or missing
// continuation byte, a cut-off sequence, an overlong form, a surrogate, or a
// value above U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t* cp);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string* out, uint32_t cp);

}  // namespace platform
