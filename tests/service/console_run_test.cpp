#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/TestUtil.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A folder holding a copy of the executable and a logging configuration that
// logs everything to the console and to a file; no settings, no catalogue.
struct Stage {
  testutil::TempDir dir;
  std::string exe = dir / "VLService";
  Stage() {
    std::filesystem::copy_file(testutil::BinaryDir() + "/src/VLService", exe);
    testutil::WriteFile(dir / "conf/logs.xml",
                        "<logging>\n"
                        "  <filter enabled=\"true\"><tag>stdout</tag><type>console</type>"
                        "<level>DEBUG</level></filter>\n"
                        "  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                        "<level>DEBUG</level><property name=\"filename\">run.log</property></filter>\n"
                        "</logging>\n");
  }
};

// The service started inside a private network namespace, standard input
// closed, output to files.
class ServiceProcess {
 public:
  explicit ServiceProcess(const Stage& stage) : stage_(stage) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (stage.dir / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (stage.dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, stage.dir.path().c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string tool = testutil::NetnsRun();
    char* argv[] = {tool.data(), const_cast<char*>(stage.exe.c_str()), nullptr};
    if (posix_spawn(&pid_, tool.c_str(), &fa, &attr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  ~ServiceProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // True once the process is the staged executable (the namespace tool execs
  // into it) and has blocked SIGINT and SIGTERM, so a signal now reaches the
  // service itself. The mask is read from every thread: the one waiting in
  // sigwait shows the signals unblocked while it waits.
  bool WaitUntilServing(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::string proc = "/proc/" + std::to_string(pid_);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Ended(0ms)) return false;
      char buf[PATH_MAX];
      ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
      if (n > 0 && std::string(buf, static_cast<size_t>(n)) == stage_.exe) {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
          if (BlocksTermination(task.path().string() + "/status")) return true;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // True when the process has ended within `bound`; its exit code is then in exit_code().
  bool Ended(std::chrono::milliseconds bound) {
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  int exit_code() const { return exit_code_; }

 private:
  static bool BlocksTermination(const std::string& status_path) {
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    std::ifstream status(status_path);
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) {
        return (std::stoull(line.substr(7), nullptr, 16) & wanted) == wanted;
      }
    }
    return false;
  }

  const Stage& stage_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_code_ = -1;
};

TEST(ServiceConsoleRun, StaysUpUntilSignalledThenExitsCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    Stage stage;
    ServiceProcess service(stage);
    ASSERT_GT(service.pid(), 0);
    if (!service.WaitUntilServing(10s)) {
      if (service.Ended(0ms) && service.exit_code() == 125) GTEST_SKIP() << "no network namespace here";
      FAIL() << "service did not come up; stderr:\n" << testutil::ReadFile(stage.dir / "stderr");
    }
    // Nothing on standard input, no signal: it keeps running.
    EXPECT_FALSE(service.Ended(1000ms)) << testutil::ReadFile(stage.dir / "stderr");

    ASSERT_EQ(kill(service.pid(), sig), 0);
    ASSERT_TRUE(service.Ended(10s)) << "still running after the signal";
    EXPECT_EQ(service.exit_code(), 0) << testutil::ReadFile(stage.dir / "stderr");

    // The console writer or the file writer, whichever the logging in force
    // uses, has the whole run in order.
    std::string log = testutil::ReadFile(stage.dir / "stdout") + testutil::ReadFile(stage.dir / "run.log");
    size_t running = log.find("Running in terminal.");
    size_t worker = log.find("VLService Running!");
    size_t stopping = log.find("Service Stopping!");
    ASSERT_NE(stopping, std::string::npos) << log;
    EXPECT_LT(running, stopping) << log;
    EXPECT_LT(worker, stopping) << log;
  }
}

}  // namespace
