// The open partial files of uploads: a bounded number open, the least
// recently used closed first and reopened at its path; sizes made to agree
// with the received count.
#include "restapi/upload/PartialFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestUtil.h"

namespace {

TEST(PartialFilesTest, AtMostTheLimitOpenLeastRecentlyUsedClosedFirst) {
  testutil::TempDir dir;
  restapi::PartialFiles files(2);
  platform::fs::File* f = nullptr;
  int64_t n = 0;
  ASSERT_FALSE(files.Open("A", dir / ".partial/A", &n, nullptr, &f));  // the folder is made
  ASSERT_FALSE(f->WriteAt(0, "aa", 2));
  ASSERT_FALSE(files.Open("B", dir / ".partial/B", &n, nullptr, &f));
  ASSERT_FALSE(files.Open("A", dir / ".partial/A", &n, nullptr, &f));  // A is now the most recently used
  ASSERT_FALSE(files.Open("C", dir / ".partial/C", &n, nullptr, &f));
  EXPECT_EQ(files.OpenCount(), 2u);
  EXPECT_TRUE(files.IsOpen("A"));
  EXPECT_FALSE(files.IsOpen("B"));
  EXPECT_TRUE(files.IsOpen("C"));
  n = 2;
  ASSERT_FALSE(files.Open("B", dir / ".partial/B", &n, nullptr, &f));
  EXPECT_FALSE(files.IsOpen("A"));
  n = 2;
  ASSERT_FALSE(files.Open("A", dir / ".partial/A", &n, nullptr, &f));  // reopened at its path, content kept
  EXPECT_EQ(n, 2);
  ASSERT_FALSE(f->WriteAt(2, "a", 1));
  files.Close("A");
  files.Close("A");
  EXPECT_EQ(testutil::ReadFile(dir / ".partial/A"), "aaa");
  EXPECT_EQ(files.OpenCount(), 1u);
}

TEST(PartialFilesTest, SizeAgreesWithTheReceivedCount) {
  testutil::TempDir dir;
  restapi::PartialFiles files;
  platform::fs::File* f = nullptr;
  testutil::WriteFile(dir / "long", "0123456789");
  int64_t n = 4;
  ASSERT_FALSE(files.Open("L", dir / "long", &n, nullptr, &f));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(testutil::ReadFile(dir / "long"), "0123") << "bytes past the count are cut";
  testutil::WriteFile(dir / "short", "01");
  n = 5;
  ASSERT_FALSE(files.Open("S", dir / "short", &n, nullptr, &f));
  EXPECT_EQ(n, 2) << "the count falls back to what the file holds";

  testutil::WriteFile(dir / "file", "x");
  n = 0;
  EXPECT_TRUE(files.Open("F", dir / "file/under", &n, nullptr, &f)) << "a file where the folder should be";
  EXPECT_FALSE(files.IsOpen("F"));
  EXPECT_EQ(f, nullptr);
}

}  // namespace
