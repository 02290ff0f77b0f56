#include "platform/process/Exit.h"

#include <unistd.h>

#include <cstdio>

#include "platform/log/Log.h"

namespace platform {

void ExitProcess(int code) {
  vlog::Flush();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace platform
