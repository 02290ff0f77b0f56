/*
 * Asks the system about standard output, reads the user's colour and pager settings from the
 * environment, and can send text through a pager. Nothing is cached, so a resized terminal is seen
 * at the next call.
 */
#include "Terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vlctl {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

size_t TerminalColumns() {
  if (!IsTerminal(STDOUT_FILENO)) return 0;
  winsize ws{};
  // A terminal that cannot tell its size gets the usual 80 columns, since 0 is kept to mean "no
  // terminal".
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
  return ws.ws_col;
}

size_t TerminalRows() {
  if (!IsTerminal(STDOUT_FILENO)) return 0;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 24;
  return ws.ws_row;
}

bool ColourWanted(bool terminal, const char* noColor) { return terminal && (noColor == nullptr || *noColor == 0); }

bool ColourOnStdout() { return ColourWanted(IsTerminal(STDOUT_FILENO), std::getenv("NO_COLOR")); }

std::string PagerCommand() {
  const char* p = std::getenv("PAGER");
  return p != nullptr && *p != 0 ? std::string(p) : std::string("less -FRX");
}

bool WriteThroughPager(const std::string& pager, const std::string& text) {
  // Output still in the buffer must go out first, or it would appear after the pager's.
  std::fflush(stdout);
  // The pager reads keys on the terminal; Ctrl-C there is the pager's, and a
  // pager that quits early closes the pipe, which is no error of vlctl's.
  struct sigaction ignore {}, oldInt {}, oldPipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGPIPE, &ignore, &oldPipe);
  FILE* p = ::popen(pager.c_str(), "w");
  bool ok = p != nullptr;
  if (p != nullptr) {
    // A short write is not looked at, as a pager closed early ends the pipe before the text does.
    std::fwrite(text.data(), 1, text.size(), p);
    ::pclose(p);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  return ok;
}

}  // namespace vlctl
