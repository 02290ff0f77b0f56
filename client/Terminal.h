// The terminal vlctl writes to, if any.
#pragma once

#include <cstddef>

namespace vlctl {

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);
// The columns of the terminal on standard output now (it may be resized
// while a command runs); 0 when standard output is not a terminal.
size_t TerminalColumns();

}  // namespace vlctl
