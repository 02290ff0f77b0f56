/*
 * Works out which user the process is outside its user namespace, and that user's home folder. The
 * root check and the password lookup both go through MachineUid, so a mapped uid 0 counts as the
 * user behind it.
 */
#include "platform/process/UserHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

uid_t OutsideUid(const std::string& uidMap, uid_t insideUid) {
  std::istringstream lines(uidMap);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    unsigned long long inside = 0, outside = 0, count = 0;
    if (!(fields >> inside >> outside >> count)) continue;
    // Subtracting first avoids the overflow that inside + count could have. With the line "0 1000
    // 1", uid 0 gives 1000, while uid 1 fails the count and tries the next line.
    if (insideUid >= inside && insideUid - inside < count) return static_cast<uid_t>(outside + (insideUid - inside));
  }
  return insideUid;
}

namespace {

// The effective user as the machine knows it.
uid_t MachineUid() {
  const uid_t uid = ::geteuid();
  std::ifstream in("/proc/self/uid_map");
  if (!in) return uid;
  std::ostringstream text;
  text << in.rdbuf();
  return OutsideUid(text.str(), uid);
}

}  // namespace

bool RunningAsRoot() { return MachineUid() == 0; }

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry yields 0 and a null `found`, so both are tested.
  if (::getpwuid_r(MachineUid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
}

}  // namespace platform
