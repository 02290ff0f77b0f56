// CheckFiles: files a look no longer finds, roots not mounted, and files
// whose path holds other content. Nothing is deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "catalogue/FileChecks.h"
#include "localfile/fileprocess_env.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Paths(const std::vector<datalayer::FileInfo>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.FilePath);
  return out;
}

TEST(FileChecksTest, MissingFilesAndRootsNotMountedApart) {
  importtest::ImportEnv env;
  testutil::WriteFile(env.media + "/a.mp3", std::string(3000, 'a'));
  testutil::WriteFile(env.media + "/b.mp3", std::string(3000, 'b'));
  env.Run();
  // A second root on a disk that goes away.
  const std::string usb = env.work.path() + "/usb", root = usb + "/Photos";
  testutil::WriteFile(root + "/c.mp3", std::string(3000, 'c'));
  testutil::WriteFile(root + "/d.mp3", std::string(3000, 'd'));
  ASSERT_FALSE(env.tp.StartLoadFiles(1, root, ""));
  env.WaitIdle();
  ASSERT_EQ(env.Rows(), 4);

  catalogue::FileCheck check;
  ASSERT_FALSE(catalogue::CheckFiles(env.db, true, &check));
  EXPECT_TRUE(check.missing.empty());
  EXPECT_TRUE(check.notMounted.empty());
  EXPECT_TRUE(check.stale.empty());

  ASSERT_EQ(unlink((env.media + "/a.mp3").c_str()), 0);
  fs::rename(usb, env.work.path() + "/usb-unplugged");
  ASSERT_FALSE(catalogue::CheckFiles(env.db, false, &check));
  EXPECT_EQ(Paths(check.missing), std::vector<std::string>{env.media + "/a.mp3"});
  ASSERT_EQ(check.notMounted.size(), 1u);
  EXPECT_EQ(check.notMounted[0].folder, root);
  EXPECT_EQ(check.notMounted[0].files, 2);
  EXPECT_EQ(env.Rows(), 4);  // nothing deleted

  // The mount point is back, empty, on another file system than its files'
  // looks: still not mounted, not two missing files.
  fs::create_directories(root);
  if (fs::exists("/dev/shm") && fs::space("/dev/shm").capacity > 0) {
    // Only where the folder's file system differs from the one the looks
    // recorded (the work folder is not on /dev/shm).
    struct stat a, b;
    if (stat("/dev/shm", &a) == 0 && stat(root.c_str(), &b) == 0 && a.st_dev != b.st_dev) {
      fs::remove(root);
      fs::create_directory_symlink("/dev/shm", root);
      ASSERT_FALSE(catalogue::CheckFiles(env.db, false, &check));
      ASSERT_EQ(check.notMounted.size(), 1u);
      EXPECT_EQ(check.notMounted[0].files, 2);
      EXPECT_EQ(check.missing.size(), 1u);
    }
  }
}

TEST(FileChecksTest, StaleRowsOnlyWhenAsked) {
  importtest::ImportEnv env;
  const std::string b = env.media + "/b.mp3";
  testutil::WriteFile(env.media + "/a.mp3", std::string(3000, 'a'));
  testutil::WriteFile(b, std::string(3000, 'b'));
  env.Run();
  struct stat st;
  ASSERT_EQ(stat(b.c_str(), &st), 0);
  // Another program rewrites it in place, keeping its size and time.
  testutil::WriteFile(b, std::string(3000, 'x'));
  timespec ts[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), ts, 0), 0);

  catalogue::FileCheck check;
  ASSERT_FALSE(catalogue::CheckFiles(env.db, false, &check));
  EXPECT_TRUE(check.stale.empty());
  EXPECT_TRUE(check.missing.empty());
  ASSERT_FALSE(catalogue::CheckFiles(env.db, true, &check));
  EXPECT_EQ(Paths(check.stale), std::vector<std::string>{b});
  EXPECT_TRUE(check.missing.empty());

  // The next import catalogues the new content as a row of its own; the old
  // row stays, stale, never missing.
  env.Run();
  EXPECT_EQ(env.Rows(), 3);
  ASSERT_FALSE(catalogue::CheckFiles(env.db, true, &check));
  EXPECT_EQ(check.stale.size(), 1u);
  EXPECT_TRUE(check.missing.empty());
}

}  // namespace
