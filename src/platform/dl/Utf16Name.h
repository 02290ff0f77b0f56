// File names and texts as UTF-16, for the libraries that take them that way.
//
// Linux file names are bytes. A name goes to UTF-16 as UTF-8 where its bytes
// are valid UTF-8; every byte that is not part of a valid UTF-8 sequence
// becomes the lone surrogate U+DC80 + (byte - 0x80), and the way back turns
// those surrogates into the same bytes, so any name survives the round trip.
// Pure functions; safe from any thread. This file is also compiled into the
// metadata library, so it depends on nothing but the standard library.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes to UTF-16, escaping bytes that are not valid UTF-8 as U+DC80-U+DCFF.
std::u16string BytesToUtf16(std::string_view bytes);

// UTF-16 back to bytes: a surrogate pair becomes one UTF-8 character, a lone
// U+DC80-U+DCFF the byte it stands for, any other lone surrogate U+FFFD.
std::string Utf16ToBytes(std::u16string_view text);

// UTF-16 to UTF-8 text for display or storage: a surrogate pair becomes one
// character and every lone surrogate U+FFFD, so the result is valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
