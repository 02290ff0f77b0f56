// The version text of the service; it never changes at run time.
#pragma once

namespace vlsversion {
inline constexpr const char* version = "1.0.3.20180404";
}
