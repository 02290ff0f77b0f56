#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/service/Signals.h"

namespace {

TEST(ServiceSignals, BlockedSignalsAreTakenByTheWaiterAndInheritedByThreads) {
  platform::BlockTerminationSignals();

  struct sigaction pipe_action;
  sigaction(SIGPIPE, nullptr, &pipe_action);
  EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);

  // A thread started afterwards has both signals blocked too.
  bool int_blocked = false, term_blocked = false;
  std::thread([&] {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    int_blocked = sigismember(&mask, SIGINT) == 1;
    term_blocked = sigismember(&mask, SIGTERM) == 1;
  }).join();
  EXPECT_TRUE(int_blocked);
  EXPECT_TRUE(term_blocked);

  // The process survives a process-directed signal and the waiter returns it.
  for (int sig : {SIGINT, SIGTERM}) {
    ASSERT_EQ(kill(getpid(), sig), 0);
    EXPECT_EQ(platform::WaitForTerminationSignal(), sig);
  }
}

}  // namespace
