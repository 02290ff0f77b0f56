// Termination signals of the process.
//
// SIGINT and SIGTERM are blocked in every thread and taken synchronously by the
// one thread that waits for them (the console run or the service run), so no
// other thread is ever interrupted by them. SIGPIPE is ignored: a peer that
// closes a socket makes the write fail with EPIPE instead of ending the process.
#pragma once

namespace platform {

// Blocks SIGINT and SIGTERM in the calling thread and ignores SIGPIPE. Called
// first in main, before any thread starts, so every later thread inherits the
// mask.
void BlockTerminationSignals();

// Waits until SIGINT or SIGTERM arrives and returns its number. The signals must
// be blocked (BlockTerminationSignals) in every thread of the process.
int WaitForTerminationSignal();

}  // namespace platform
