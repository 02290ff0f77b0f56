/*
 * Checks the digests of util against the md5sum tool for files and against fixed values for texts.
 * Each file is written to a new temporary folder and digested by path, then twice through one
 * descriptor, once in each letter case. What cannot be read to an end must give the empty text.
 */
#include "util/md5.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/TestUtil.h"

namespace {

// The digest is the first 32 characters of the tool's output; the file name after it is cut off.
// md5sum writes lower case, so the text is raised to compare with GetFileMD5Str.
std::string Md5sumUpper(const std::string& path) {
  testutil::RunResult r = testutil::Run({"md5sum", path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string hex = r.out.substr(0, 32);
  std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
  return hex;
}

}  // namespace

TEST(Md5Test, FileDigestsEqualMd5sum) {
  testutil::TempDir dir;
  struct {
    const char* name;
    size_t size;
  } files[] = {{"empty", 0}, {"small", 3}, {"chunk-edge", 1 << 20}, {"large", (3 << 20) + 11}};
  for (const auto& f : files) {
    std::string path = dir / f.name;
    std::string content(f.size, '\0');
    // The low byte of the shifted product is kept: i = 2 gives 15838 >> 3 = 1979, stored as 0xBB.
    for (size_t i = 0; i < f.size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
    testutil::WriteFile(path, content);
    std::string want = Md5sumUpper(path);
    EXPECT_EQ(util::GetFileMD5Str(path), want) << f.name;

    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Starting halfway, at offset 1 for the size 3, shows that the whole file is digested wherever
    // the descriptor stands.
    lseek(fd, static_cast<off_t>(f.size / 2), SEEK_SET);
    std::string lower = want;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(util::GetFileMD5(fd, false), lower) << f.name;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "left at the start";
    // No seek is needed before this call, since the first one left the offset at 0.
    EXPECT_EQ(util::GetFileMD5(fd, true), want);
    close(fd);
  }
}

TEST(Md5Test, UnreadableFileGivesTheEmptyText) {
  testutil::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(util::GetFileMD5Str(dir / "missing"), "");
  EXPECT_EQ(util::GetFileMD5Str(dir / "folder"), "");
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0644), 0);
  EXPECT_EQ(util::GetFileMD5Str(dir / "fifo.jpg"), "") << "a FIFO has no end to read to, and must not block";
  EXPECT_EQ(util::GetFileMD5Str("/dev/zero"), "");
  int fd = open((dir / "folder").c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(util::GetFileMD5(fd, true), "");
  close(fd);
  EXPECT_EQ(util::GetFileMD5(-1, true), "");
}

TEST(Md5Test, TextDigests) {
  EXPECT_EQ(util::GetStrMD5("", true), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(util::GetStrMD5("", false), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(util::GetStrMD5("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(util::GetStrMD5("message digest", false), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(util::GetStrMD5("\xE7\x85\xA7\xE7\x89\x87", true).size(), 32u);
}
