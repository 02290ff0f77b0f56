// What this process may use of the machine: the cores it may run on and the
// memory available to it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::cpu {

// The cores this process may run on (its affinity mask, so `taskset`
// counts); at least 1.
int UsableCores();

// Bytes of memory available now: the lower of the kernel's MemAvailable and
// the limit of this process's cgroup (memory.max, cgroup v2); UINT64_MAX when
// neither can be read.
uint64_t AvailableMemory();

// The parts, for tests: MemAvailable of a /proc/meminfo text; a cgroup's
// memory.max text ("max" is no limit); the cgroup v2 path of a
// /proc/self/cgroup text. UINT64_MAX or empty when absent.
uint64_t ParseMemAvailable(const std::string& meminfo);
uint64_t ParseMemoryMax(const std::string& text);
std::string ParseCgroupPath(const std::string& cgroup);

}  // namespace platform::cpu
