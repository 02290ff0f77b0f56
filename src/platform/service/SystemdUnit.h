// The systemd unit file that registers the service.
//
// The unit runs the executable by absolute path without arguments, as a simple
// service of its own, started at boot (multi-user.target), logging to the
// journal under the service's name. It runs as the configured user and group,
// gains no privileges (NoNewPrivileges), has a /tmp of its own (PrivateTmp)
// and creates files for its user alone (UMask=0077).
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

// `path` as one word of an ExecStart line: '%', '$' and '\' escaped, in double
// quotes when it holds blanks or quotes.
std::string UnitExecWord(const std::string& path);

}  // namespace platform
