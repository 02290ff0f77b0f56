#include "platform/fault/StackDump.h"

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxFrames = 64;
// How long the dump waits, in all, for the other threads to answer.
constexpr auto kAnswerWait = std::chrono::milliseconds(1000);

// One thread's answer. Written by that thread's signal handler, read by the
// dumping thread once `count` is set. A slot whose thread did not answer in
// time is never freed, so a late answer writes to valid memory.
struct Slot {
  void* frames[kMaxFrames];
  std::atomic<int> count{-1};
};

std::once_flag g_install_once;
std::mutex g_dump_mu;  // serialises dumps (one set of outstanding requests at a time)

void OnDumpRequest(int, siginfo_t* info, void*) {
  // Only requests queued by this process carry a slot pointer.
  if (info->si_code != SI_QUEUE || info->si_pid != getpid()) return;
  int saved_errno = errno;
  auto* slot = static_cast<Slot*>(info->si_value.sival_ptr);
  int n = backtrace(slot->frames, kMaxFrames);
  slot->count.store(n, std::memory_order_release);
  errno = saved_errno;
}

void InstallHandler() {
  // The first backtrace loads the unwinder, which may allocate: do it here,
  // outside any signal handler.
  void* warm[4];
  backtrace(warm, 4);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnDumpRequest;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(StackDumpSignal(), &sa, nullptr);
}

std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
  }
  closedir(dir);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string ThreadName(pid_t tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/comm";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[64];
  ssize_t n;
  do {
    n = ::read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  std::string name(text, n > 0 ? static_cast<size_t>(n) : 0);
  return name.substr(0, name.find('\n'));
}

bool SendRequest(pid_t tid, Slot* slot) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = StackDumpSignal();
  info.si_code = SI_QUEUE;
  info.si_pid = getpid();
  info.si_uid = getuid();
  info.si_value.sival_ptr = slot;
  return syscall(SYS_rt_tgsigqueueinfo, getpid(), tid, StackDumpSignal(), &info) == 0;
}

// "module(mangled+0x1f) [0xaddr]" with the mangled name made readable.
std::string Readable(const char* symbol) {
  std::string s = symbol;
  size_t open = s.find('(');
  size_t plus = s.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) s.replace(open + 1, mangled.size(), demangled);
  std::free(demangled);
  return s;
}

void AppendFrames(std::string* out, void* const* frames, int count, int skip) {
  if (count <= skip) {
    out->append("  (no frames)\n");
    return;
  }
  char** symbols = backtrace_symbols(frames + skip, count - skip);
  for (int i = 0; i < count - skip; ++i) {
    out->append("  #").append(std::to_string(i)).append(" ");
    if (symbols != nullptr) {
      out->append(Readable(symbols[i]));
    } else {
      char addr[32];
      std::snprintf(addr, sizeof addr, "[%p]", frames[skip + i]);
      out->append(addr);
    }
    out->append("\n");
  }
  std::free(symbols);
}

}  // namespace

int StackDumpSignal() { return SIGRTMIN + 3; }

std::string DumpAllThreadStacks(std::size_t limit) {
  std::call_once(g_install_once, InstallHandler);
  std::lock_guard<std::mutex> lock(g_dump_mu);

  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  struct Request {
    pid_t tid;
    Slot* slot;  // null for the calling thread and for threads that could not be asked
    bool sent;
  };
  std::vector<Request> requests;
  for (pid_t tid : ThreadIds()) {
    Request r{tid, nullptr, false};
    if (tid != self) {
      r.slot = new Slot;
      r.sent = SendRequest(tid, r.slot);
      if (!r.sent) {
        delete r.slot;
        r.slot = nullptr;
      }
    }
    requests.push_back(r);
  }

  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    bool all = true;
    for (const Request& r : requests) {
      if (r.slot != nullptr && r.slot->count.load(std::memory_order_acquire) < 0) all = false;
    }
    if (all || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string out;
  for (const Request& r : requests) {
    out.append("thread ").append(std::to_string(r.tid)).append(" (").append(ThreadName(r.tid)).append(")");
    if (r.tid == self) {
      out.append(" [current]:\n");
      void* frames[kMaxFrames];
      int n = backtrace(frames, kMaxFrames);
      AppendFrames(&out, frames, n, 1);  // leave out this function's own frame
    } else if (!r.sent) {
      out.append(": ended before it could be asked\n");
    } else {
      int n = r.slot->count.load(std::memory_order_acquire);
      if (n < 0) {
        out.append(": did not answer\n");  // its slot stays allocated (see Slot)
        continue;
      }
      out.append(":\n");
      AppendFrames(&out, r.slot->frames, n, 1);  // leave out the signal handler's frame
      delete r.slot;
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace platform
