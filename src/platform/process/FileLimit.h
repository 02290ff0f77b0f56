// The process's open-file limit (RLIMIT_NOFILE): how many descriptors it may
// hold at once, which bounds the connections a server can take.
#pragma once

#include <cstdint>

namespace platform {

// Raises the soft open-file limit to the hard limit and returns the soft
// limit then in force (unchanged when raising fails). UINT64_MAX stands for
// no limit.
uint64_t RaiseOpenFileLimit();

// The soft open-file limit now in force; UINT64_MAX for no limit.
uint64_t OpenFileLimit();

// The soft open-file limit the process had when it started, before any
// raise: the limit the programs it runs start with.
uint64_t StartOpenFileLimit();

}  // namespace platform
