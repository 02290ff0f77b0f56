/*
 * Sets the process's mask through umask and reads it back from the text of /proc/self/status.
 */
#include "platform/process/Umask.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

void UsePrivateUmask() { ::umask(kPrivateUmask); }

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The field is octal: "0077" gives 077, and strtoul skips the blank before it.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return kPrivateUmask;  // unknown: assume the strictest the service uses
}

}  // namespace platform
