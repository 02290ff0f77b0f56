// Reading the catalogue passphrase setting: a file holding one line of 64
// upper-case hexadecimal digits (a final line end is allowed).
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace sql {

// `present` is false (and no error) when no file is at `path`. A file that is
// present but unreadable or malformed is an error; its content is never put
// into the error text; an empty file says so. `mode`, when given, receives
// the file's permission bits.
Error ReadKeyFile(const std::string& path, std::string* key, bool* present, unsigned* mode = nullptr);

// Writes a new key file at `path`: 64 upper-case hexadecimal digits from the
// operating system's random source and a line end, mode 0600, whole or not
// at all (a temporary file beside it, synced, renamed into place). Never
// replaces anything that is at `path`: that is an error. The folder must
// exist. The key is never put into the error text.
Error WriteNewKeyFile(const std::string& path);

}  // namespace sql
