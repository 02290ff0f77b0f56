// The platform's path separator. Code that joins path pieces uses this one
// constant; texts that may name folders with either "\" or "/" accept both.
#pragma once

namespace platform {
inline constexpr char kPathSeparator = '/';
}
