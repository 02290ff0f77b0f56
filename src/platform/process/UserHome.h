// Who this process runs as, for choosing its default folders.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The user id outside every user namespace that `insideUid` stands for, read
// from the text of /proc/self/uid_map ("inside outside count" lines); `insideUid`
// itself when the text maps it in no line (no namespace, or an empty map).
uid_t OutsideUid(const std::string& uidMap, uid_t insideUid);

// Whether the effective user is root: root of the machine, not a plain user
// mapped to uid 0 in a user namespace (as `unshare --map-root-user` does),
// who may create nothing that the machine's root owns.
bool RunningAsRoot();

// This process's user's home folder: $HOME when it is an absolute path (as
// systemd sets it for a unit's User=), else the password database's entry of
// the user it runs as (the mapped user in a user namespace); empty when
// neither names one.
std::string HomeFolder();

}  // namespace platform
