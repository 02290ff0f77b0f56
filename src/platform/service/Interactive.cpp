#include "platform/service/Interactive.h"

#include <fstream>
#include <sstream>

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
      if (part == unit) return true;
    }
  }
  return false;
}

bool ProcessIsInteractive(const std::string& name) {
  static const bool interactive = [&] {
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    return !CgroupNamesUnit(text.str(), name + ".service");
  }();
  return interactive;
}

}  // namespace platform
