// The one way the process ends: drains the log writers, flushes standard
// output and error, then ends with `code`. Used for every exit code, so log
// records queued before an exit are never lost.
#pragma once

namespace platform {
[[noreturn]] void ExitProcess(int code);
}
