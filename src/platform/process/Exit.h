// The one way the process ends: writes out the log writers' queues and closes
// the writers, flushes standard output and error, then ends with `code`. Used
// for every exit code, so log records queued before an exit are never lost.
#pragma once

namespace platform {
[[noreturn]] void ExitProcess(int code);
}
