// Text dump of the call stacks of every thread of the process.
//
// Each thread is asked, by a real-time signal sent to it alone, to record its
// own backtrace; the dumping thread waits a bounded time for the answers and
// names a thread that did not answer (one that blocks the signal, or is stuck
// in the kernel) as such. The signal handler is installed with SA_RESTART on
// first use, but a blocking call such as poll or nanosleep in another thread
// may still return EINTR while a dump runs.
//
// Dumps are serialised; safe to call from any thread, never from a signal
// handler.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The dump the fault guard logs is cut at this many bytes.
constexpr std::size_t kStackDumpLimit = 65536;

// The dump of all threads, at most `limit` bytes (cut there). One block per
// thread, in thread-id order: "thread <tid> (<name>)" with " [current]" for the
// calling thread, then one frame per line.
std::string DumpAllThreadStacks(std::size_t limit = kStackDumpLimit);

// The real-time signal the dump sends to each thread.
int StackDumpSignal();

}  // namespace platform
