// The systemd unit file that registers the service.
//
// The unit runs the executable by absolute path without arguments, as a simple
// service of its own, started at boot (multi-user.target), logging to the
// journal under the service's name. It runs as the configured user and group,
// gains no privileges (NoNewPrivileges), has a /tmp of its own (PrivateTmp)
// and creates files for its user alone (UMask=0077). A user's service holds
// one capability, CAP_NET_BIND_SERVICE, for the phone port; a root service
// keeps its powers. Both get the hardening that leaves the service's work
// possible: ProtectSystem=full (with ReadWritePaths= for conf/, dat/, logs/
// and dfile/ where the executable's folder lies below /usr, /boot, /efi or
// /etc), private devices, protected kernel, clock and host name, no
// namespaces, realtime or set-id files, native system calls of
// @system-service (plus the few named in SystemdUnit.cpp) and the address
// families AF_INET, AF_INET6, AF_UNIX and AF_NETLINK.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace platform {

struct ServiceConfig {
  std::string name;          // unit "<name>.service"; also the journal identifier
  std::string display_name;  // the unit's Description
  std::string description;   // kept as X-Description, which systemd ignores
  std::string user;          // User= and Group=; none written when empty
  std::string group;
};

// The unit file's text for running `executable`. Fails when the executable's
// path is not absolute or holds a character that a unit file cannot carry
// (a control character such as a line break), and when a configuration text
// holds a line break: each would end up as directives of its own. A user or
// group name other than letters, digits and "_.-" fails too.
Error SystemdUnitText(const ServiceConfig& config, const std::string& executable, std::string* text);

// The unit's lines that allow the system calls beyond @system-service: one
// comment per call saying why, then one SystemCallFilter= line; empty when
// there is none.
std::string UnitExtraSyscallLines();

// `path` as one word of an ExecStart line: '%', '$' and '\' escaped, in double
// quotes when it holds blanks or quotes.
std::string UnitExecWord(const std::string& path);

}  // namespace platform
