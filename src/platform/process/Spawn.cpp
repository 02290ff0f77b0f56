#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/log/Quote.h"
#include "platform/process/FileLimit.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kBackgroundNice = 10;
// The I/O priority classes of ioprio_set(2); <linux/ioprio.h> is not always
// installed.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
constexpr int kCancelPollMs = 50;

// Everything the child needs, made before the fork: between fork and exec
// the child only makes system calls (no allocation, no lock).
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  const char* folder = nullptr;  // nullptr: stay
  rlimit files{};
  bool setFiles = false;
  int nice = 0;
  bool background = false;
  int reportFd = -1;  // close-on-exec pipe; the child writes errno when exec fails
  // Copies of the descriptors to pass, all above the numbers they go to.
  const int* passFds = nullptr;
  int passCount = 0;
  int outFd = -1;  // the write end of the output pipe, above the passed numbers; -1: /dev/null
};

// What the child reports before it gives up.
struct ChildFailure {
  int step;  // 1 folder, 2 exec, 3 standard streams, 4 passed descriptors
  int err;
};

[[noreturn]] void Fail(const ChildPlan& plan, int step) {
  ChildFailure f{step, errno};
  ssize_t n = ::write(plan.reportFd, &f, sizeof f);
  (void)n;
  ::_exit(127);
}

void CloseFrom(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  // Kernels before 5.9: close one by one up to the open-file limit.
  rlimit lim{};
  unsigned top = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < top)
    top = static_cast<unsigned>(lim.rlim_cur);
  for (unsigned fd = first; fd <= last && fd < top; ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
  // Signals stay blocked (the parent blocked them all before the fork) until
  // every handler is back at its default, so no handler of the service runs
  // here.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &dfl, nullptr);
  (void)::setpgid(0, 0);

  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) Fail(plan, 3);
  for (int fd = 0; fd < 3; ++fd) {
    if (null != fd && ::dup2(null, fd) < 0) Fail(plan, 3);
  }
  if (plan.outFd >= 0 && ::dup2(plan.outFd, 1) < 0) Fail(plan, 3);
  // The passed descriptors go to their numbers; dup2 leaves the new ones
  // open across exec. Their copies lie above those numbers, so none is
  // overwritten before it is moved.
  for (int i = 0; i < plan.passCount; ++i) {
    if (::dup2(plan.passFds[i], kFirstPassedFd + i) < 0) Fail(plan, 4);
  }
  // No other descriptor of the service reaches the child, not even one a
  // library opened without close-on-exec: a tool that outlives the service
  // must not keep its listening socket, or the next start cannot bind the
  // port. The report pipe closes itself on exec.
  const unsigned report = static_cast<unsigned>(plan.reportFd);
  CloseFrom(static_cast<unsigned>(kFirstPassedFd + plan.passCount), report - 1);
  CloseFrom(report + 1, ~0U);

  if (plan.folder != nullptr && ::chdir(plan.folder) != 0) Fail(plan, 1);
  if (plan.setFiles) (void)::setrlimit(RLIMIT_NOFILE, &plan.files);
  if (plan.background) {
    (void)::setpriority(PRIO_PROCESS, 0, plan.nice);
    // Where the kernel has no idle class the tool keeps the service's.
    (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
  }
  sigset_t empty;
  sigemptyset(&empty);
  (void)::sigprocmask(SIG_SETMASK, &empty, nullptr);
  ::execve(plan.program, plan.argv, environ);
  Fail(plan, 2);
}

// Forks the child with every signal blocked and returns its pid (-1 and
// `err` on failure). vfork: the child borrows this thread's memory until it
// execs, so a large service costs no page-table copy; other threads run on.
// A frame of its own keeps the caller's variables out of the child's reach.
__attribute__((noinline)) pid_t StartChild(const ChildPlan& plan, int* err) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::vfork();
  if (pid == 0) RunChild(plan);
  *err = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

// The parent's copies of the passed descriptors, closed on every way out.
struct PassedCopies {
  std::vector<int> fds;
  ~PassedCopies() {
    for (int fd : fds) ::close(fd);
  }
};

rlim_t AsRlim(uint64_t v) { return v == UINT64_MAX ? RLIM_INFINITY : static_cast<rlim_t>(v); }

// The child's open-file limit: the requested soft limit under the hard limit
// now in force. False when the child may keep the service's.
bool ChildFileLimit(uint64_t wanted, rlimit* out) {
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return false;
  rlim_t soft = AsRlim(wanted == 0 ? StartOpenFileLimit() : wanted);
  if (now.rlim_max != RLIM_INFINITY && (soft == RLIM_INFINITY || soft > now.rlim_max)) soft = now.rlim_max;
  if (soft == now.rlim_cur) return false;
  out->rlim_cur = soft;
  out->rlim_max = now.rlim_max;
  return true;
}

void KillGroup(pid_t pid) {
  (void)::kill(-pid, SIGKILL);
  (void)::kill(pid, SIGKILL);  // in case the child could not make its group
}

Error Reap(pid_t pid, const std::string& program, int* status) {
  for (;;) {
    pid_t w = ::waitpid(pid, status, 0);
    if (w == pid) return Error();
    if (w < 0 && errno == EINTR) continue;
    const int e = errno;
    return Errorf("wait %s: %s", vlog::Quote(program).c_str(), std::strerror(e));
  }
}

// The read end of a program's output pipe and what came through it.
struct OutputSink {
  int fd = -1;  // non-blocking; -1 once the pipe has ended (or when none)
  std::string* text = nullptr;
  size_t limit = 0;
  bool overflow = false;

  // Reads what the pipe holds now. False once the output passed its limit.
  bool Drain() {
    char buf[16384];
    while (fd >= 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        const size_t room = limit - std::min(limit, text->size());
        text->append(buf, std::min(room, static_cast<size_t>(n)));
        if (static_cast<size_t>(n) > room) {
          overflow = true;
          return false;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {  // every writer has gone
        ::close(fd);
        fd = -1;
      }
      break;  // EAGAIN: nothing more for now
    }
    return true;
  }
  ~OutputSink() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits until the child ends, its time limit passes or the cancel flag is
// set (or its output passes its limit); kills it in the last cases. Returns
// with the child not yet reaped.
void AwaitEnd(pid_t pid, const ProgramOptions& options, OutputSink* out, ProgramResult* result) {
  using Clock = std::chrono::steady_clock;
  const bool limited = options.time_limit_ms > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.time_limit_ms);
  const bool cancellable = options.cancel != nullptr || options.also_cancel != nullptr;
  auto cancelled = [&options] {
    return (options.cancel != nullptr && options.cancel->load()) ||
           (options.also_cancel != nullptr && options.also_cancel->load());
  };
  if (!limited && !cancellable && out->fd < 0) return;  // the blocking wait does it all
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    if (!out->Drain()) {
      result->output_overflow = true;
      KillGroup(pid);
      break;
    }
    if (cancelled()) {
      result->cancelled = true;
      KillGroup(pid);
      break;
    }
    int wait_ms = cancellable ? kCancelPollMs : -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result->timed_out = true;
        KillGroup(pid);
        break;
      }
      wait_ms = wait_ms < 0 ? static_cast<int>(std::min<int64_t>(left, 1 << 30))
                            : static_cast<int>(std::min<int64_t>(left, wait_ms));
    }
    if (pidfd >= 0) {
      pollfd p[2] = {{pidfd, POLLIN, 0}, {out->fd, POLLIN, 0}};
      if (::poll(p, out->fd >= 0 ? 2 : 1, wait_ms) > 0 && (p[0].revents & POLLIN)) break;  // ended
    } else {
      // No process descriptors: look every 10 ms.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        break;
      ::usleep(10 * 1000);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
}

}  // namespace

Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                 ProgramResult* result) {
  return RunProgramWith(ProgramOptions(), program, args, result);
}

Error RunProgramIn(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& args, ProgramResult* result) {
  ProgramOptions options;
  options.folder = folder;
  return RunProgramWith(options, program, args, result);
}

Error RunProgramWith(const ProgramOptions& options, const std::string& program,
                     const std::vector<std::string>& args, ProgramResult* result) {
  *result = ProgramResult();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.folder = options.folder.empty() ? nullptr : options.folder.c_str();
  plan.setFiles = ChildFileLimit(options.open_file_limit, &plan.files);
  plan.background = options.background;
  if (options.background) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    plan.nice = errno == 0 ? std::max(own, kBackgroundNice) : kBackgroundNice;
  }

  // Copies of the passed descriptors above every number they go to, closed
  // again once the child has started.
  const int firstFree = kFirstPassedFd + static_cast<int>(options.pass_fds.size());
  PassedCopies copies;
  for (int fd : options.pass_fds) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
    if (copy < 0) {
      const int e = errno;
      return Errorf("start %s: pass descriptor %d: %s", vlog::Quote(program).c_str(), fd, std::strerror(e));
    }
    copies.fds.push_back(copy);
  }
  plan.passFds = copies.fds.data();
  plan.passCount = static_cast<int>(copies.fds.size());

  // The output pipe's write end lies above the passed numbers too; the
  // parent closes it once the child has started, so the pipe ends with the
  // child.
  OutputSink sink;
  struct WriteEnd {
    int fd = -1;
    ~WriteEnd() {
      if (fd >= 0) ::close(fd);
    }
  } outWrite;
  if (options.output != nullptr) {
    options.output->clear();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      const int e = errno;
      return Errorf("start %s: output pipe: %s", vlog::Quote(program).c_str(), std::strerror(e));
    }
    sink.fd = ends[0];
    sink.text = options.output;
    sink.limit = options.output_limit;
    (void)::fcntl(sink.fd, F_SETFL, O_NONBLOCK);
    outWrite.fd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, firstFree);
    ::close(ends[1]);
    if (outWrite.fd < 0) {
      const int e = errno;
      return Errorf("start %s: output pipe: %s", vlog::Quote(program).c_str(), std::strerror(e));
    }
    plan.outFd = outWrite.fd;
  }

  // The report pipe lies above the standard streams and the passed
  // descriptors, so that nothing the child moves lands on it.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    const int e = errno;
    return Errorf("start %s: %s", vlog::Quote(program).c_str(), std::strerror(e));
  }
  int reportFd = pipeEnds[1];
  if (reportFd < firstFree) {
    reportFd = ::fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, firstFree);
    ::close(pipeEnds[1]);
    if (reportFd < 0) {
      const int e = errno;
      ::close(pipeEnds[0]);
      return Errorf("start %s: %s", vlog::Quote(program).c_str(), std::strerror(e));
    }
  }
  plan.reportFd = reportFd;

  int forkErr = 0;
  const pid_t pid = StartChild(plan, &forkErr);
  ::close(reportFd);
  if (outWrite.fd >= 0) {
    ::close(outWrite.fd);
    outWrite.fd = -1;
  }
  if (pid < 0) {
    ::close(pipeEnds[0]);
    return Errorf("start %s: %s", vlog::Quote(program).c_str(), std::strerror(forkErr));
  }

  ChildFailure failure{0, 0};
  ssize_t got;
  do {
    got = ::read(pipeEnds[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(pipeEnds[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    (void)Reap(pid, program, &status);
    const char* what = failure.step == 1   ? "enter folder"
                       : failure.step == 3 ? "open /dev/null"
                       : failure.step == 4 ? "pass descriptors"
                                           : "run";
    if (failure.step == 1) {
      return Errorf("start %s: %s %s: %s", vlog::Quote(program).c_str(), what, vlog::Quote(options.folder).c_str(),
                    std::strerror(failure.err));
    }
    return Errorf("start %s: %s", vlog::Quote(program).c_str(),
                  failure.step == 2 ? std::strerror(failure.err)
                                    : (std::string(what) + ": " + std::strerror(failure.err)).c_str());
  }

  AwaitEnd(pid, options, &sink, result);
  int status = 0;
  if (Error err = Reap(pid, program, &status)) return err;
  // What the program wrote before it ended; a child it left behind may
  // still hold the pipe, so nothing waits for the pipe's end.
  if (!result->output_overflow && !sink.Drain()) result->output_overflow = true;
  if (WIFEXITED(status)) {
    result->exited = true;
    result->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result->exit_code = WTERMSIG(status);
  }
  return Error();
}

}  // namespace platform
