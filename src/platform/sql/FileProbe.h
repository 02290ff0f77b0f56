// The test made before a catalogue file is opened: the file must open, hold at
// least 16 bytes, and not start with the plain SQLite header ("SQLite format 3"
// and a zero byte). Reads only; never creates or changes the file.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace sql {

// No error when the file is acceptable as an encrypted database; otherwise
// the reason (missing, unreadable, short, plain, not a regular file).
Error ProbeEncryptedFile(const std::string& path);

}  // namespace sql
