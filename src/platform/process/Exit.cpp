#include "platform/process/Exit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/log/Log.h"

namespace platform {

void ExitProcess(int code) {
  // One exit at a time: a second caller waits here until the first ends the
  // process, so it never cuts the first one's log writing short.
  static std::mutex exiting;
  exiting.lock();
  vlog::Close();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace platform
