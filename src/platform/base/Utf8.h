// UTF-8 decoding, encoding and repair.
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

// The length of the longest prefix of `s` that is valid UTF-8: s.size()
// when all of it is. Runs of ASCII are checked eight bytes at a time.
size_t ValidUtf8Prefix(std::string_view s);

// Appends `s` to `out` as valid UTF-8: valid sequences byte for byte, and
// each maximal ill-formed subsequence as one U+FFFD, the practice Unicode
// recommends (chapter 3, "U+FFFD Substitution of Maximal Subparts"): a byte
// that can start a sequence, followed by the bytes that may still continue
// it, counts as one, so "\xE9\xA9x" becomes U+FFFD and "x"; any other
// invalid byte counts alone.
void AppendValidUtf8(std::string* out, std::string_view s);

}  // namespace platform
