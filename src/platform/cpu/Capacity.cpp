/*
 * Works out the cores and memory open to this process from its affinity mask and from kernel text
 * files. AvailableMemory reads the files and hands their text to the parsers; an unreadable file
 * arrives as empty text. UINT64_MAX means unknown or unlimited, so std::min simply drops a missing
 * figure.
 */
#include "platform/cpu/Capacity.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::cpu {

namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

uint64_t ParseMemAvailable(const std::string& meminfo) {
  std::istringstream in(meminfo);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // 13 is the length of "MemAvailable:". The kernel counts in KiB, so "MemAvailable: 2048 kB"
    // gives 2097152.
    std::istringstream fields(line.substr(13));
    uint64_t kib = 0;
    std::string unit;
    if (!(fields >> kib)) return UINT64_MAX;
    fields >> unit;
    return unit == "kB" || unit.empty() ? kib * 1024 : UINT64_MAX;
  }
  return UINT64_MAX;
}

uint64_t ParseMemoryMax(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word) || word == "max") return UINT64_MAX;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 10);
  // Trailing characters void the number; one too large for strtoull comes back as ULLONG_MAX,
  // again no limit.
  if (end == word.c_str() || *end != '\0') return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

std::string ParseCgroupPath(const std::string& cgroup) {
  std::istringstream in(cgroup);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return std::string();
}

uint64_t AvailableMemory() {
  uint64_t bytes = ParseMemAvailable(ReadSmallFile("/proc/meminfo"));
  const std::string group = ParseCgroupPath(ReadSmallFile("/proc/self/cgroup"));
  // A path with ".." would lead out of /sys/fs/cgroup, so the cgroup limit is then ignored.
  if (!group.empty() && group.find("..") == std::string::npos) {
    bytes = std::min(bytes, ParseMemoryMax(ReadSmallFile("/sys/fs/cgroup" + group + "/memory.max")));
  }
  return bytes;
}

}  // namespace platform::cpu
