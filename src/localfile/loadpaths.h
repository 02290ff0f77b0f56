// Path rules of an import: which requests are accepted, where a file's
// thumbnail goes, and the plain text steps the run takes on its paths.
//
// Every function here is pure: it looks at no file and may run on any thread.
// Paths are clean ("/" separators, as the directory walk hands them out).
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace localfile {

// Refuses a root path or sub-path holding a NUL character (the system would
// cut the path there), and a sub-path that leads out of the root path: one
// with a ".." segment, or one whose plain joining to the root names another
// folder (root "/p" with sub-path "x" gives "/px"). No file is looked at.
Error CheckLoadPaths(const std::string& srcRootPath, const std::string& srcSubPath);

// The thumbnail path of a file: `thumbRoot`, the folder part of `relPath`
// (up to its last separator, without a leading separator), a separator, the
// digest and ".png". `thumbRoot` is used as given. (thumbpath.cpp)
std::string GetThumbFilePathAndName(const std::string& relPath, const std::string& thumbRoot,
                                    const std::string& md5);

// `path` without a leading `prefix`; the whole path when it does not begin
// with it (or `prefix` is empty).
std::string WithoutPrefix(const std::string& path, const std::string& prefix);

// The text after the last separator of `path` (all of it when it has none).
std::string BaseName(const std::string& path);

// True when `path` is `folder` or lies below it (both clean).
bool IsSameOrBelow(const std::string& path, const std::string& folder);

// The thumbnail folder (the setting, cleaned) when it lies strictly below the
// walk root, else empty. A run passes over it: its files are thumbnails this
// service made, and importing them would give every thumbnail a thumbnail of
// its own, one folder deeper on each run.
std::string ThumbFolderToSkip(const std::string& walkRoot, const std::string& thumbSetting);

// The thumbnail root of a run: the setting with a separator appended unless
// it already ends in one (an empty setting gives a lone separator).
std::string ThumbRootOf(const std::string& thumbSetting);

}  // namespace localfile
