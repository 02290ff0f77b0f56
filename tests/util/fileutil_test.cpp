/*
 * Checks the file helpers against real files in a temporary folder that each test creates for
 * itself, and path comparison on plain strings alone. The renaming tests look at the disk as well
 * as the returned path, because that path is the same whether or not the rename took place.
 */
#include "util/fileutil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestUtil.h"

TEST(FileUtilTest, ExistenceCountsFoldersAndGivesStatus) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "f", "abc");
  EXPECT_TRUE(util::FileIsExist(dir / "f"));
  EXPECT_TRUE(util::FileIsExist(dir.path()));
  EXPECT_FALSE(util::FileIsExist(dir / "missing"));
  // Here "f" is a regular file, so the system fails with "not a directory" rather than "not
  // found"; both must come out as plain false.
  EXPECT_FALSE(util::FileIsExist(dir / "f/below-a-file"));
  platform::fs::FileStatus st;
  ASSERT_TRUE(util::FileIsExistEx(dir / "f", &st));
  EXPECT_EQ(st.size, 3u);
  EXPECT_FALSE(util::FileIsExistEx(dir / "missing", &st));
}

TEST(FileUtilTest, PathComparisonTreatsBothSeparatorsAlike) {
  struct {
    // Only the separators are folded. Letter case, a trailing slash and a "." segment still make
    // two paths differ, so callers must normalise paths beforehand if those should match.
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"/srv/Photos/a.jpg", "\\srv\\Photos\\a.jpg", true},
      {"/srv/Photos/a.jpg", "/srv/photos/a.jpg", false},  // case-sensitive file names
      {"/srv/Photos", "/srv/Photos/", false},
      {"/srv/./Photos", "/srv/Photos", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(util::IsFilePathEqualFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(FileUtilTest, ChangeFileTypeRenamesOnlyTheExtension) {
  testutil::TempDir dir;
  std::filesystem::create_directory(dir / "my.photos");
  testutil::WriteFile(dir / "my.photos/a.JPEG", "A");
  std::string want = dir / "my.photos/a.jpg";
  EXPECT_EQ(util::ChangeFileType(dir / "my.photos/a.JPEG", "jpg"), want);
  EXPECT_EQ(testutil::ReadFile(want), "A");
  EXPECT_FALSE(testutil::Exists(dir / "my.photos/a.JPEG"));

  // A file name without an extension gets one; the folder's point is not used.
  testutil::WriteFile(dir / "my.photos/noext", "N");
  // A search for the last point in the whole path would find the one in "my.photos" and yield
  // "my.png" beside the folder.
  EXPECT_EQ(util::ChangeFileType(dir / "my.photos/noext", "png"), dir / "my.photos/noext.png");
  EXPECT_TRUE(testutil::Exists(dir / "my.photos/noext.png"));
}

TEST(FileUtilTest, ChangeFileTypeNeverReplacesAFile) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "a.jpeg", "source");
  testutil::WriteFile(dir / "a.jpg", "target");
  // The answer names the existing target, so a caller cannot tell from it that the source stayed
  // where it was.
  EXPECT_EQ(util::ChangeFileType(dir / "a.jpeg", "jpg"), dir / "a.jpg");
  EXPECT_EQ(testutil::ReadFile(dir / "a.jpeg"), "source");
  EXPECT_EQ(testutil::ReadFile(dir / "a.jpg"), "target");
  // A failing rename still answers the new path.
  EXPECT_EQ(util::ChangeFileType(dir / "gone.jpeg", "jpg"), dir / "gone.jpg");
  EXPECT_FALSE(testutil::Exists(dir / "gone.jpg"));
}
