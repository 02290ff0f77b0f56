// Who this process runs as, for choosing its default folders.
#pragma once

#include <string>

namespace platform {

// Whether the effective user is root.
bool RunningAsRoot();

// This process's user's home folder: $HOME when it is an absolute path (as
// systemd sets it for a unit's User=), else the password database's entry;
// empty when neither names one.
std::string HomeFolder();

}  // namespace platform
