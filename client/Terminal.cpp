#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vlctl {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

size_t TerminalColumns() {
  if (!IsTerminal(STDOUT_FILENO)) return 0;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
  return ws.ws_col;
}

}  // namespace vlctl
