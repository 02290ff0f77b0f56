// Opening a file that lies below a root folder without following a symbolic
// link on the way.
//
// The root itself is opened as named (a link there is followed: the user
// chose it). Every component below it, folders and the file alike, must be
// what it is and not a link: openat2 with RESOLVE_NO_SYMLINKS where the
// kernel has it, else one openat with O_NOFOLLOW per component from the
// root's descriptor. A link swapped in for a folder or for the file between
// a check and the open therefore makes the open fail instead of reaching
// what the link names. Stateless; safe from any thread.
#pragma once

#include <string>

#include "platform/base/Error.h"
#include "platform/fs/File.h"

namespace platform::fs {

// Opens the regular file `path`, which must lie below `root` (root, a
// separator, then the rest; both compared in clean form), for reading. A
// link on the way ("a symbolic link on the way is not followed"), a path
// outside the root, or anything but a regular file is refused with an error
// naming `path`.
Error OpenFileBelow(const std::string& root, const std::string& path, File* out);

// The same through one openat per component only, as on kernels without
// openat2 (for tests of that way).
Error OpenFileBelowStepwise(const std::string& root, const std::string& path, File* out);

}  // namespace platform::fs
