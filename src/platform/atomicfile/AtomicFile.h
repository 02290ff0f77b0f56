// Whole-file replacement that never leaves a half-written file behind.
//
// WriteFileAtomically writes the content to a fresh temporary file in the
// target's folder, flushes it to disk and renames it over the target, so a
// reader sees either the old file or the complete new one. On any failure the
// temporary file is removed and the target is left as it was.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace platform {

// Replaces (or creates) `path` with `content`; the new file gets mode 0644.
// The folder must exist. An existing folder at `path` is an error.
Error WriteFileAtomically(const std::string& path, const std::string& content);

// Creates `path` and every missing parent folder; an existing folder is fine.
Error MakeFolders(const std::string& path);

}  // namespace platform
