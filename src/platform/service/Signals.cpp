/*
 * Blocks SIGINT and SIGTERM so that they stay pending until sigwait takes one; both functions
 * build the same set, so what is blocked is what is waited for.
 */
#include "platform/service/Signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>

namespace platform {
namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void BlockTerminationSignals() {
  sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int WaitForTerminationSignal() {
  sigset_t set = TerminationSet();
  for (;;) {
    int sig = 0;
    int rc = sigwait(&set, &sig);
    if (rc == 0) return sig;
    // sigwait returns its error code.
    if (rc != EINTR) return SIGTERM;  // cannot wait: behave as if asked to stop
  }
}

}  // namespace platform
