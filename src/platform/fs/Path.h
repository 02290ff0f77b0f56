// Path conventions of this platform.
//
// Where the system joins media-file, thumbnail or upload paths with "the"
// separator, it uses kPathSeparator; on Linux that is "/". Code that accepts
// paths from clients treats both "/" and "\" as separators.
#pragma once

namespace platform {

inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparatorStr = "/";

}  // namespace platform
