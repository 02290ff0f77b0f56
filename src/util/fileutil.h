// Existence tests, path comparison and extension change.
#pragma once

#include <string>

#include "platform/fs/FileSystem.h"

namespace util {

// True when the status of `path` can be read (a folder counts).
bool FileIsExist(const std::string& path);

// The same test; on success *status holds the file's size and times.
bool FileIsExistEx(const std::string& path, platform::fs::FileStatus* status);

// True when the two paths are the same once every "\" is read as "/".
// Letter case counts: Linux file names are case-sensitive. No other
// normalisation: a trailing separator, "." or ".." make paths differ.
bool IsFilePathEqualFold(const std::string& a, const std::string& b);

// Gives the file a new extension (`ext` without the point) and returns the
// new path: the path up to and including the last "." of its file name,
// then `ext` (a file name without an extension gets "." and `ext`). When
// something exists at the new path nothing is moved; otherwise the file is
// renamed, never replacing a file that appears meanwhile. A failed rename
// is logged; the new path is returned in every case.
std::string ChangeFileType(const std::string& path, const std::string& ext);

}  // namespace util
