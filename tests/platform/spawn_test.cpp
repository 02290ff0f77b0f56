#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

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
