/*
 * Finds the service's unit in the process's control group path; an unreadable or empty file counts
 * as a console run.
 */
#include "platform/service/Interactive.h"

#include <sstream>

#include "platform/fs/FileSystem.h"

namespace platform {

bool CgroupNamesUnit(const std::string& proc_cgroup, const std::string& unit) {
  std::istringstream lines(proc_cgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // "hierarchy-id:controllers:path"
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::istringstream parts(line.substr(second + 1));
    std::string part;
    while (std::getline(parts, part, '/')) {
      // Compares whole components: "0::/system.slice/a.service" matches "a.service" but not
      // "service".
      if (part == unit) return true;
    }
  }
  return false;
}

bool ProcessIsInteractive(const std::string& name) {
  // Initialised once, so a later call with another name still gets the first answer.
  static const bool interactive = [&] {
    std::string text;
    (void)fs::ReadFileChunks("/proc/self/cgroup", [&](const char* data, size_t size) { text.append(data, size); });
    return !CgroupNamesUnit(text, name + ".service");
  }();
  return interactive;
}

}  // namespace platform
