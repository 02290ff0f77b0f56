// Reading and writing an IniDocument as a file.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/ini/IniDocument.h"

namespace platform::ini {

// Reads and parses the file. A line of IniDocument::kMaxLine bytes or more,
// an unreadable file or a line that breaks the format is an error, and *doc
// is left unchanged.
Error ReadIniFile(const std::string& path, IniDocument* doc);

// Writes the document's text form to `path` (a new file: mode 0644 less the
// umask; a replaced one keeps its mode). The document is
// checked first: a name or value that would not read back unchanged fails the
// write. The file is replaced through a temporary file, so on any failure it
// keeps its previous content.
Error WriteIniFile(const std::string& path, const IniDocument& doc);

// Removes the temporary files that a WriteIniFile of `path` interrupted by a
// kill left beside it (the file itself is then whole, old or new), and only
// those; appends each removed path to `removed`. For start-up, before any
// write of the file can run.
Error RemoveWriteLeftovers(const std::string& path, std::vector<std::string>* removed);

}  // namespace platform::ini
