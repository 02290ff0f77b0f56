// The checks and forms of what a user types: the service address, dates,
// months, ids and the folders of an import. Pure functions but for
// ResolveImportFolder, which looks at the file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Outcome.h"

namespace vlctl {

// "HOST:PORT" with a port of 1 to 65535.
Outcome ParseAddress(const std::string& text, std::string* host, int* port);

// A calendar date "YYYY-MM-DD" (years 1000 to 9999).
bool IsDate(const std::string& text);
// A month "YYYY-MM".
bool IsMonth(const std::string& text);

// The bounds of a search from day `from` to day `to`, both included, in the
// catalogue's time form: "`from` 00:00:00" and "`to` 23:59:59". A usage
// outcome for a date it cannot read or a `from` after `to`.
Outcome SearchBounds(const std::string& from, const std::string& to, std::string* begin, std::string* end);

// A positive id that fits the interface's i32.
Outcome ParseId(const std::string& text, int32_t* id);

// The folder of an import made absolute and normal (no "." or ".." parts,
// no trailing "/"), and its sub-path as the service takes it: "" for the
// whole folder, else "/" and the path below the folder. `sub` may come with
// or without its leading "/", or as a path that starts with the folder. The
// folder must exist and be a folder; the sub-path must stay inside it and
// name a folder there. `cwd` makes relative paths absolute.
Outcome ResolveImportFolder(const std::string& dir, const std::string& sub, const std::string& cwd,
                            std::string* root, std::string* subPath);

// `path` made absolute against `cwd` and normal, without checking the disk.
std::string AbsolutePath(const std::string& path, const std::string& cwd);

}  // namespace vlctl
