#include "platform/fs/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TestUtil.h"

namespace fs = platform::fs;

TEST(FsTest, RenameNoReplaceNeverReplaces) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "a", "A");
  testutil::WriteFile(dir / "b", "B");
  EXPECT_TRUE(fs::RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_EQ(testutil::ReadFile(dir / "a"), "A");
  EXPECT_EQ(testutil::ReadFile(dir / "b"), "B");

  ASSERT_TRUE(fs::RenameNoReplace(dir / "a", dir / "c").ok());
  EXPECT_FALSE(testutil::Exists(dir / "a"));
  EXPECT_EQ(testutil::ReadFile(dir / "c"), "A");
  Error err = fs::RenameNoReplace(dir / "missing", dir / "d");
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("missing"), std::string::npos);
}

TEST(FsTest, MakeDirsCreatesParentsAndRefusesAFileInTheWay) {
  testutil::TempDir dir;
  ASSERT_TRUE(fs::MakeDirs(dir / "x/y/z").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
  EXPECT_TRUE(fs::MakeDirs(dir / "x/y/z").ok()) << "existing folder";
  EXPECT_TRUE(fs::MakeDirs(dir / "x/y/z/").ok()) << "trailing separator";
  testutil::WriteFile(dir / "f", "");
  EXPECT_TRUE(fs::MakeDirs(dir / "f"));
  EXPECT_TRUE(fs::MakeDirs(dir / "f/sub"));
}

TEST(FsTest, StatTimesAndRemoval) {
  testutil::TempDir dir;
  std::string f = dir / "f";
  testutil::WriteFile(f, "12345");
  fs::FileStatus st;
  ASSERT_TRUE(fs::Stat(f, &st).ok());
  EXPECT_EQ(st.size, 5u);
  EXPECT_TRUE(st.is_regular);
  EXPECT_GT(st.birth_time.tv_sec, 0);
  EXPECT_LE(st.birth_time.tv_sec, st.modify_time.tv_sec);

  timespec when{1500000000, 0};
  ASSERT_TRUE(fs::SetAccessTime(f, when).ok());
  fs::FileStatus after;
  ASSERT_TRUE(fs::Stat(f, &after).ok());
  EXPECT_EQ(after.access_time.tv_sec, 1500000000);
  EXPECT_EQ(after.modify_time.tv_sec, st.modify_time.tv_sec) << "modification time kept";

  ASSERT_TRUE(fs::Stat(dir.path(), &st).ok());
  EXPECT_TRUE(st.is_dir);
  EXPECT_TRUE(fs::Exists(dir.path()));
  ASSERT_TRUE(fs::RemoveFile(f).ok());
  EXPECT_FALSE(fs::Exists(f));
  EXPECT_TRUE(fs::RemoveFile(f));
  EXPECT_TRUE(fs::Stat(f, &st));
}

TEST(FsTest, ReadOpenFileChunksReadsFromTheStartAndRewinds) {
  testutil::TempDir dir;
  std::string f = dir / "f";
  std::string content(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  testutil::WriteFile(f, content);
  FILE* fp = std::fopen(f.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(std::fseek(fp, 100, SEEK_SET), 0);
  std::string got;
  ASSERT_TRUE(fs::ReadOpenFileChunks(fileno(fp), [&](const char* d, size_t n) { got.append(d, n); }).ok());
  EXPECT_EQ(got, content);
  EXPECT_EQ(lseek(fileno(fp), 0, SEEK_CUR), 0);
  std::fclose(fp);
}

TEST(FsTest, ReplaceFileContentsIsAllOrNothing) {
  testutil::TempDir dir;
  std::string f = dir / "f";
  ASSERT_TRUE(fs::ReplaceFileContents(f, "one", 0644).ok());
  ASSERT_TRUE(fs::ReplaceFileContents(f, "two", 0644).ok());
  EXPECT_EQ(testutil::ReadFile(f), "two");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Through a symbolic link the linked file is replaced and the link kept.
  std::filesystem::create_symlink("f", dir / "link");
  ASSERT_TRUE(fs::ReplaceFileContents(dir / "link", "three", 0644).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(testutil::ReadFile(dir / "f"), "three");

  // A folder at the target, and a missing parent folder.
  std::filesystem::create_directories(dir / "d/inner");
  EXPECT_TRUE(fs::ReplaceFileContents(dir / "d", "x", 0644));
  EXPECT_TRUE(fs::ReplaceFileContents(dir / "nope/f", "x", 0644));
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(n, 0u) << "no temporary file left";
}
