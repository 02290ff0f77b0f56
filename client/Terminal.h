// The terminal vlctl writes to, if any.
#pragma once

#include <cstddef>
#include <string>

namespace vlctl {

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);
// The columns of the terminal on standard output now (it may be resized
// while a command runs); 0 when standard output is not a terminal.
size_t TerminalColumns();
// The rows of that terminal; 0 when standard output is not a terminal.
size_t TerminalRows();
// Whether to write colour: only to a terminal, and never when NO_COLOR
// (`noColor`, the variable's value or null when unset) is set and not empty.
bool ColourWanted(bool terminal, const char* noColor);
// ColourWanted for standard output and this process's NO_COLOR.
bool ColourOnStdout();
// The pager command: $PAGER, or "less -FRX" when it is unset or empty.
std::string PagerCommand();
// Writes `text` through the pager command `pager` (its standard input), with
// Ctrl-C left to the pager; false when the pager could not be started.
bool WriteThroughPager(const std::string& pager, const std::string& text);

}  // namespace vlctl
