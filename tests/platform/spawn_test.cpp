#include "platform/process/Spawn.h"

#include <gtest/gtest.h>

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
