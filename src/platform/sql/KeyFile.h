// Reading the catalogue passphrase setting: a file holding one line of 64
// upper-case hexadecimal digits (a final line end is allowed).
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace sql {

// `present` is false (and no error) when no file is at `path`. A file that is
// present but unreadable or malformed is an error; its content is never put
// into the error text.
Error ReadKeyFile(const std::string& path, std::string* key, bool* present);

}  // namespace sql
