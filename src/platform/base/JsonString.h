// Writing a text as a JSON string without building a document: for answers
// and output assembled piece by piece.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends `s` as a JSON string, quotes included: bytes that are not valid
// UTF-8 as U+FFFD (one for each maximal ill-formed part), quotes and
// backslashes escaped, control characters as \n, \t, \r or \u00XX.
void AppendJsonString(std::string* out, std::string_view s);

}  // namespace platform
