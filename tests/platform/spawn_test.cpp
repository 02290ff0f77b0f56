#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/FileLimit.h"
#include "support/TestUtil.h"

TEST(SpawnTest, RunsWithArgumentsWithoutShellAndReportsExitCode) {
  testutil::TempDir dir;
  platform::ProgramResult r;
  // A shell metacharacter in an argument stays a plain argument.
  std::string target = dir / "a;b";
  ASSERT_TRUE(platform::RunProgram("/usr/bin/touch", {target}, &r).ok());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(testutil::Exists(target));

  ASSERT_TRUE(platform::RunProgram("/bin/sh", {"-c", "exit 7"}, &r).ok());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
}

TEST(SpawnTest, MissingProgramIsAnError) {
  platform::ProgramResult r;
  Error err = platform::RunProgram("/nonexistent/tool", {}, &r);
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("/nonexistent/tool"), std::string::npos);
}

TEST(SpawnTest, RunsInTheGivenFolder) {
  testutil::TempDir dir;
  platform::ProgramResult r;
  ASSERT_TRUE(platform::RunProgramIn(dir.path(), "/usr/bin/touch", {"made-here"}, &r).ok());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(testutil::Exists(dir / "made-here"));
  // A folder that does not exist is a start error.
  EXPECT_TRUE(platform::RunProgramIn(dir / "missing", "/usr/bin/touch", {"x"}, &r));
}

// Descriptors the service holds without close-on-exec (a library's, or one
// caught between its open and its fcntl) never reach the program: only its
// standard streams are open there.
TEST(SpawnTest, NoDescriptorAboveTheStandardStreamsReachesTheProgram) {
  testutil::TempDir dir;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  int file = ::open((dir / "held").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  int high = ::dup2(file, 200);
  ASSERT_EQ(high, 200);
  const std::vector<int> held = {pipe_ends[0], pipe_ends[1], file, high};
  for (int fd : held) ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;

  // The shell exits with the place of the first held descriptor it has open,
  // 100 when its standard streams are not all open, else 0.
  std::vector<std::string> args = {"-c",
                                   "i=0; for n in \"$@\"; do i=$((i+1)); [ -e /proc/self/fd/$n ] && exit $i; done; "
                                   "[ -e /proc/self/fd/0 ] && [ -e /proc/self/fd/1 ] && [ -e /proc/self/fd/2 ] || exit 100",
                                   "probe"};
  for (int fd : held) args.push_back(std::to_string(fd));
  platform::ProgramResult r;
  ASSERT_TRUE(platform::RunProgram("/bin/sh", args, &r).ok());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << "descriptor " << (r.exit_code >= 1 && r.exit_code <= 4 ? held[r.exit_code - 1] : -1)
                            << " reached the program";
  ASSERT_TRUE(platform::RunProgramIn(dir.path(), "/bin/sh", args, &r).ok());
  EXPECT_EQ(r.exit_code, 0);
  for (int fd : held) ::close(fd);
}

namespace {

// Runs a shell line that writes what the program sees of itself into a file,
// and returns that file's text.
std::string ProbeLine(const platform::ProgramOptions& options, const std::string& line) {
  testutil::TempDir dir;
  platform::ProgramResult r;
  Error err = platform::RunProgramWith(options, "/bin/sh", {"-c", line + " > " + (dir / "seen")}, &r);
  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.exit_code;
  std::string seen = testutil::ReadFile(dir / "seen");
  while (!seen.empty() && seen.back() == '\n') seen.pop_back();
  return seen;
}

// The nice value (field 19 of /proc/self/stat) of the shell itself.
const char kNiceOfShell[] = "cut -d' ' -f19 /proc/$$/stat";

}  // namespace

// A tool starts with the open-file limit the process had at start, however
// far the process raised its own; the process keeps its raised limit.
TEST(SpawnTest, ProgramGetsTheOpenFileLimitOfTheStartNotTheRaisedOne) {
  const uint64_t start = platform::StartOpenFileLimit();
  const uint64_t raised = platform::RaiseOpenFileLimit();
  if (start == raised) {
    // Started at the hard limit: run this test again in a process that
    // starts lower, so that the raise is real.
    testutil::RunResult again = testutil::Run(
        {"/bin/sh", "-c", "ulimit -Sn 256 && exec /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=SpawnTest.ProgramGetsTheOpenFileLimitOfTheStartNotTheRaisedOne"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("[  PASSED  ] 1 test"), std::string::npos) << again.out;
    return;
  }
  ASSERT_GT(raised, 64u);
  struct Case {
    uint64_t asked;
    std::string seen;
  } cases[] = {
      {64, "64"},
      {0, start == UINT64_MAX ? "unlimited" : std::to_string(start)},
  };
  for (const Case& c : cases) {
    platform::ProgramOptions options;
    options.open_file_limit = c.asked;
    EXPECT_EQ(ProbeLine(options, "ulimit -n"), c.seen) << c.asked;
    EXPECT_EQ(platform::OpenFileLimit(), raised) << "the process's own limit changed";
  }
}

TEST(SpawnTest, BackgroundProgramRunsAtNiceTenInTheIdleIoClass) {
  platform::ProgramOptions plain;
  platform::ProgramOptions background;
  background.background = true;
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(ProbeLine(plain, kNiceOfShell), std::to_string(own));
  EXPECT_EQ(ProbeLine(background, kNiceOfShell), std::to_string(std::max(own, 10)));
  if (testutil::Exists("/usr/bin/ionice")) {
    EXPECT_EQ(ProbeLine(background, "/usr/bin/ionice -p $$"), "idle");
    EXPECT_NE(ProbeLine(plain, "/usr/bin/ionice -p $$"), "idle");
  }
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), own) << "the process's own priority changed";
}

// A program that passes its time limit, or whose caller gives up, is killed
// with everything it started; the call returns soon after, not when the
// program would have ended. The limit leaves a loaded machine time to start
// the helper; the cancel comes once the helper runs.
TEST(SpawnTest, ProgramPastItsLimitOrCancelledIsKilledWithItsGroup) {
  struct Case {
    const char* name;
    int64_t limit_ms;
    bool cancel;
  } cases[] = {{"time limit", 2000, false}, {"cancel", 0, true}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    std::atomic<bool> stop{false};
    platform::ProgramOptions options;
    options.time_limit_ms = c.limit_ms;
    if (c.cancel) options.cancel = &stop;
    std::thread canceller;
    if (c.cancel) {
      canceller = std::thread([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (testutil::ReadFile(dir / "helper").empty() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
      });
    }
    const auto began = std::chrono::steady_clock::now();
    platform::ProgramResult r;
    // The shell starts a helper and waits for it: both must go.
    Error err = platform::RunProgramWith(
        options, "/bin/sh", {"-c", "sleep 120 & echo $! > " + (dir / "helper") + "; wait"}, &r);
    const auto took = std::chrono::steady_clock::now() - began;
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(err) << c.name << ": " << err.message();
    EXPECT_FALSE(r.exited) << c.name;
    EXPECT_EQ(r.exit_code, SIGKILL) << c.name;
    EXPECT_EQ(r.timed_out, !c.cancel) << c.name;
    EXPECT_EQ(r.cancelled, c.cancel) << c.name;
    // Does not hang: far above the limit, and far below the helper's end.
    EXPECT_LT(took, std::chrono::seconds(60)) << c.name << ": the call waited for the helper";
    const std::string helper = testutil::ReadFile(dir / "helper");
    ASSERT_FALSE(helper.empty()) << c.name;
    const std::string stat = "/proc/" + std::to_string(std::stoi(helper)) + "/stat";
    // Killed: gone, or a zombie waiting for its new parent to reap it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (testutil::Exists(stat) && std::chrono::steady_clock::now() < deadline) {
      if (testutil::ReadFile(stat).find(") Z ") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(!testutil::Exists(stat) || testutil::ReadFile(stat).find(") Z ") != std::string::npos)
        << c.name << ": the helper outlived the program";
  }
}

// A program that ends well inside its limit is waited for as usual.
TEST(SpawnTest, ProgramInsideItsLimitEndsNormally) {
  std::atomic<bool> stop{false};
  platform::ProgramOptions options;
  options.time_limit_ms = 20000;
  options.cancel = &stop;
  platform::ProgramResult r;
  ASSERT_FALSE(platform::RunProgramWith(options, "/bin/sh", {"-c", "sleep 0.1; exit 3"}, &r));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out || r.cancelled);
}

// Descriptors passed to the program arrive as 3, 4, ... in order, whatever
// numbers they have in the caller (one of them is 3 already, one far above),
// with nothing else beside them; the caller's stay open and unmoved.
TEST(SpawnTest, PassedDescriptorsArriveInOrderFromThree) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "one", "first file");
  testutil::WriteFile(dir / "two", "second file");
  const int one = ::open((dir / "one").c_str(), O_RDONLY | O_CLOEXEC);
  const int two = ::open((dir / "two").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  const int high = ::fcntl(two, F_DUPFD_CLOEXEC, 300);
  ASSERT_EQ(::lseek(one, 4, SEEK_SET), 4);
  const int held = ::open((dir / "held").c_str(), O_RDWR | O_CREAT, 0644);  // not passed
  ASSERT_GE(held, 0);
  for (const std::vector<int>& pass : {std::vector<int>{two, one}, std::vector<int>{high, one}}) {
    platform::ProgramOptions options;
    options.pass_fds = pass;
    const std::string line = "{ cat /dev/fd/3; echo; cat /dev/fd/4; echo; [ -e /proc/$$/fd/5 ] && echo five; "
                             "[ -e /proc/$$/fd/" + std::to_string(held) + " ] && echo held; true; }";
    EXPECT_EQ(ProbeLine(options, line), "second file\nfirst file") << pass[0];
  }
  EXPECT_EQ(::lseek(one, 0, SEEK_CUR), 4);  // its own offset; the program opened the file anew
  char c = 0;
  EXPECT_EQ(::read(high, &c, 1), 1);
  // A descriptor that is not open is a start error, and nothing runs.
  platform::ProgramOptions bad;
  bad.pass_fds = {987};
  platform::ProgramResult r;
  Error err = platform::RunProgramWith(bad, "/usr/bin/touch", {dir / "ran"}, &r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("pass descriptor 987"), std::string::npos) << err.message();
  EXPECT_FALSE(testutil::Exists(dir / "ran"));
  for (int fd : {one, two, high, held}) ::close(fd);
}

// The program's output is kept when asked for, whatever the other options,
// with its error output still on /dev/null and the passed descriptors in place.
TEST(SpawnTest, OutputIsKeptWhenAskedFor) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "in", "from the file");
  int fd = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    bool background;
    int64_t limit;
  };
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 5000}}) {
    std::string out = "stale";
    platform::ProgramOptions o;
    o.background = c.background;
    o.time_limit_ms = c.limit;
    o.pass_fds = {fd};
    o.output = &out;
    platform::ProgramResult r;
    ASSERT_FALSE(platform::RunProgramWith(o, "/bin/sh", {"-c", "echo one; echo oops >&2; cat /dev/fd/3"}, &r));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.output_overflow);
    EXPECT_EQ(out, "one\nfrom the file");
  }
  // More than a pipe holds at once, read while the program runs.
  std::string big;
  platform::ProgramOptions o;
  o.output = &big;
  platform::ProgramResult r;
  ASSERT_FALSE(platform::RunProgramWith(o, "/bin/sh", {"-c", "head -c 300000 /dev/zero"}, &r));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(big.size(), 300000u);
  ::close(fd);
}

// A program that writes more than the limit is killed with its group; what
// came before the limit stays, and nothing more is held.
TEST(SpawnTest, OutputPastItsLimitKillsTheProgram) {
  std::string out;
  platform::ProgramOptions o;
  o.output = &out;
  o.output_limit = 1000;
  o.time_limit_ms = 20000;
  platform::ProgramResult r;
  ASSERT_FALSE(platform::RunProgramWith(o, "/bin/sh", {"-c", "yes 0123456789"}, &r));
  // Killed for its output, and not at its time limit: the call returned
  // before the limit passed.
  EXPECT_TRUE(r.output_overflow);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.exit_code, SIGKILL);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_EQ(out.substr(0, 11), "0123456789\n");
}
