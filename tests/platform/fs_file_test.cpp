/*
 * Checks the writable file handle: opening, writing at an offset, cutting, syncing and closing,
 * and what is left after a write that only partly fits. An Error is true on failure, so
 * ASSERT_FALSE around a call means that it succeeded.
 */
#include "platform/fs/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestUtil.h"

namespace {

using platform::fs::File;

TEST(FsFileTest, OpensRegularFilesOnlyAndKeepsTheirContent) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "kept", "abc");
  File f;
  ASSERT_FALSE(File::OpenForUpdate(dir / "kept", &f));
  uint64_t size = 0;
  ASSERT_FALSE(f.Size(&size));
  EXPECT_EQ(size, 3u);
  // Writing 4 bytes at offset 3 turns "abc" into "abcdefg"; cutting to 5 leaves "abcde".
  ASSERT_FALSE(f.WriteAt(3, "defg", 4));
  ASSERT_FALSE(f.Truncate(5));
  ASSERT_FALSE(f.Sync());
  ASSERT_FALSE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(testutil::ReadFile(dir / "kept"), "abcde");

  // The same File object is used again after Close, and a missing file is created.
  ASSERT_FALSE(File::OpenForUpdate(dir / "new", &f));
  EXPECT_TRUE(testutil::Exists(dir / "new"));

  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir / "kept", dir / "link");
  // The last name fails because its parent folder is missing; opening creates the file but no
  // folders.
  for (const char* name : {"folder", "fifo", "link", "missing/file"}) {
    File g;
    EXPECT_TRUE(File::OpenForUpdate(dir / name, &g)) << name;
    EXPECT_FALSE(g.IsOpen()) << name;
  }
  EXPECT_EQ(testutil::ReadFile(dir / "kept"), "abcde") << "nothing written through the link";
  EXPECT_FALSE(platform::fs::SyncFolder(dir.path()));
  EXPECT_TRUE(platform::fs::SyncFolder(dir / "missing"));
}

TEST(FsFileTest, AShortWriteIsAnError) {
  testutil::TempDir dir;
  File f;
  ASSERT_FALSE(File::OpenForUpdate(dir / "f", &f));
  // A file size limit makes the write stop part way, as a full disk does.
  Error err;
  {
    // The write would cover bytes 4 to 13. With a limit of 10 only 6 bytes fit, so the file ends
    // at size 10. The inner block confines the limit to this one write.
    testutil::FileSizeLimit limit(10);
    err = f.WriteAt(4, "0123456789", 10);
  }
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("File too large"), std::string::npos) << err.message();
  uint64_t size = 0;
  ASSERT_FALSE(f.Size(&size));
  EXPECT_EQ(size, 10u) << "the bytes that fitted stay until the caller cuts them back";
}

}  // namespace
