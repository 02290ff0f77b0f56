// Quoting of outside text (a phone's text, a file name or path) for a log or
// output line.
//
// Quote returns at most kQuoteMax bytes of the input, cut on a character
// boundary (a byte that is not part of valid UTF-8 counts as one character),
// followed, when cut, by "...(N more bytes)" with N the count of input bytes
// left out. In what it keeps, control characters (C0, DEL and C1) are written
// as "\n", "\t", "\r" or "\xHH", bytes that are not part of valid UTF-8 as
// "\xHH" (upper-case hex, one escape per byte) and "\" as "\\"; every other
// valid UTF-8 character is kept as it is. No quote marks are added, so the
// result never holds a line end and reads back to the bytes it came from.
// Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlog {

inline constexpr size_t kQuoteMax = 256;

std::string Quote(std::string_view text);

// Appends the escaped form of all of `text` (no cut) to `out`; with
// `escape_quote` a '"' becomes "\"" as well.
void AppendEscaped(std::string* out, std::string_view text, bool escape_quote = false);

// The length of the longest prefix of `text` of at most `max` bytes that does
// not split a valid UTF-8 sequence.
size_t CharBoundary(std::string_view text, size_t max);

}  // namespace vlog
