// Whether the process runs as the installed service or in a console.
//
// The process runs as the service only when the service manager started it in
// the service's own control group, that is when /proc/self/cgroup names the
// unit "<name>.service"; anything else (a terminal, a script, CI without
// standard input) is a console run. A terminal test would misjudge CI.
#pragma once

#include <string>

namespace platform {

// True when a line of `proc_cgroup` (the text of /proc/<pid>/cgroup) has a
// path with the component `unit` (for example "VLService.service").
bool CgroupNamesUnit(const std::string& proc_cgroup, const std::string& unit);

// The answer for this process and the service `name`, decided on the first
// call (made during start-up) and kept for the life of the process.
bool ProcessIsInteractive(const std::string& name);

}  // namespace platform
