// The running program's own file.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace platform {

// The resolved absolute path of the running executable (/proc/self/exe).
Error ExecutablePath(std::string* path);

// The folder holding the running executable, without a trailing separator.
Error ExecutableFolder(std::string* folder);

// The same folder, or "." when it cannot be found: for callers that look for
// files beside the program and fail clearly when they are not there.
std::string ProgramFolder();

}  // namespace platform
