// The catalogue-creation tool: a new file that opens with its key, and a path
// that already holds anything is refused and left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"

namespace {

std::string Tool() { return testutil::BinaryDir() + "/tools/catalogue-create"; }

TEST(CreateToolTest, RefusesAnExistingPathAndLeavesNothingBehind) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  testutil::TempDir dir;
  testutil::WriteFile(dir / "file.dat", "precious");
  testutil::WriteFile(dir / "folder/x", "");
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  for (const char* name : {"file.dat", "folder", "dangling"}) {
    testutil::RunResult r = testutil::Run({Tool(), dir / name});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  }
  EXPECT_EQ(testutil::ReadFile(dir / "file.dat"), "precious");
  EXPECT_FALSE(testutil::Exists(dir / "nowhere"));
  // A missing folder fails cleanly too.
  EXPECT_EQ(testutil::Run({Tool(), dir / "no/such/file.dat"}).exit_code, 1);
  EXPECT_EQ(testutil::Run({Tool()}).exit_code, 2);
  EXPECT_EQ(testutil::Run({Tool(), "--bogus", dir / "x.dat"}).exit_code, 2);
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // file.dat, folder, dangling: no temporary file left
}

TEST(CreateToolTest, KeyComesFromTheFolderAboveOrFromBase) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  testutil::TempDir dir;
  const std::string key(64, 'C');
  testutil::WriteFile(dir / "stage/conf/catalogue.key", key + "\n");
  testutil::WriteFile(dir / "stage/dat/.keep", "");
  ASSERT_EQ(testutil::Run({Tool(), dir / "stage/dat/file.dat"}).exit_code, 0);
  ASSERT_EQ(testutil::Run({Tool(), "--base", dir / "stage", dir / "other.dat"}).exit_code, 0);
  for (const std::string& path : {dir / "stage/dat/file.dat", dir / "other.dat"}) {
    datalayer::VelmoraDB withKey;
    withKey.SetKeyBase(dir / "stage");
    EXPECT_FALSE(withKey.Init(path)) << path;
    datalayer::VelmoraDB withDefault;
    EXPECT_TRUE(withDefault.Init(path)) << path;
  }
  // A malformed key file stops the tool before it writes anything.
  testutil::WriteFile(dir / "bad/conf/catalogue.key", "short\n");
  EXPECT_EQ(testutil::Run({Tool(), "--base", dir / "bad", dir / "bad.dat"}).exit_code, 1);
  EXPECT_FALSE(testutil::Exists(dir / "bad.dat"));
}

}  // namespace
