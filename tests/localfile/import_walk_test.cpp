// The import walk goes past what it cannot read, and reads no file through a
// symbolic link: each such entry is skipped, logged, counted and named in
// the run's outcome, and only a walk root that cannot be read ends the run.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fileprocess_env.h"
#include "fileprocess_peer.h"
#include "platform/log/Quote.h"
#include "support/LogCapture.h"

namespace {

using importtest::ImportEnv;
using Peer = localfile::ThumbProcessTestPeer;

// While alive, the calling thread, and every thread it starts, reads files
// as their mode bits say, also as root: the two capabilities that pass over
// them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave its effective set, and
// come back after. Without them a folder of mode 000 is as unreadable to
// root as to anyone.
class ModeBitsRule {
 public:
  ModeBitsRule() {
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct now[2] = {saved_[0], saved_[1]};
    const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    now[0].effective &= ~drop;
    held_ = syscall(SYS_capset, &header_, now) == 0;
  }
  ~ModeBitsRule() {
    if (held_) (void)syscall(SYS_capset, &header_, saved_);
  }
  ModeBitsRule(const ModeBitsRule&) = delete;
  ModeBitsRule& operator=(const ModeBitsRule&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool held_ = false;
};

void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// A table of what cannot be read below the root, in one tree: each is
// skipped with its reason in walk order, and everything readable beside and
// after it is catalogued.
TEST(ImportWalkTest, UnreadableFoldersAndFilesAreSkippedAndTheWalkGoesOn) {
  ImportEnv env;
  const std::string m = env.media;
  testutil::WriteFile(m + "/after/a.mp3", "readable a");
  testutil::WriteFile(m + "/closed/in.mp3", "inside a closed folder");
  testutil::WriteFile(m + "/locked.mp3", "locked file");
  testutil::WriteFile(m + "/nosearch/x.mp3", "listable, no status");
  testutil::WriteFile(m + "/nosearch/y.mp3", "listable, no status either");
  testutil::WriteFile(m + "/zz.mp3", "readable at the end");
  Chmod(m + "/closed", 0);       // cannot be listed
  Chmod(m + "/locked.mp3", 0);   // cannot be opened
  Chmod(m + "/nosearch", 0444);  // listed, but no entry's status can be read
  testutil::LogCapture log;
  {
    ModeBitsRule rule;
    env.Run();
  }
  Chmod(m + "/closed", 0755);
  Chmod(m + "/nosearch", 0755);

  EXPECT_EQ(env.Rows(), 2);
  EXPECT_EQ(env.Col("FilePath", "a.mp3"), "/after/a.mp3");
  EXPECT_EQ(env.Col("FilePath", "zz.mp3"), "/zz.mp3");
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.EndError, "");
  EXPECT_EQ(p.SkippedEntries, 4);
  EXPECT_EQ(p.SkippedFolders, 1);  // the rest are files (or entries) that could not be read
  EXPECT_EQ(p.SkippedLinks, 0);
  EXPECT_EQ(p.SkippedPaths, m + "/closed: cannot list the folder: Permission denied\n" + m +
                                "/locked.mp3: cannot open: Permission denied\n" + m +
                                "/nosearch/x.mp3: cannot read its status: Permission denied\n" + m +
                                "/nosearch/y.mp3: cannot read its status: Permission denied\n");
  EXPECT_EQ(p.FailedFiles, 0);
  EXPECT_TRUE(log.Has(vlog::Level::WARNING, "skipped:" + m + "/closed: cannot list the folder: Permission denied"));
  EXPECT_TRUE(log.Has(vlog::Level::WARNING,
                      "entries skipped because they could not be read or are links:4, the first of them:\n" +
                          p.SkippedPaths.substr(0, p.SkippedPaths.size() - 1)));

  // Once readable, the next run catalogues what was skipped.
  Chmod(m + "/locked.mp3", 0644);
  env.Run();
  EXPECT_EQ(env.Rows(), 6);
  EXPECT_EQ(env.tp.GetProgress().SkippedEntries, 0);
  EXPECT_EQ(env.tp.GetProgress().SkippedPaths, "");
}

// A root that does not exist, or cannot be listed, ends the run with its
// error; nothing is catalogued and nothing counts as skipped.
TEST(ImportWalkTest, UnreadableRootEndsTheRunWithItsError) {
  ImportEnv env;
  testutil::WriteFile(env.media + "/in/a.mp3", "a");
  struct Case {
    const char* what;
    std::string sub;
    mode_t mode;
    std::string error;
  };
  const Case cases[] = {
      {"missing", "/none", 0755, "stat " + env.media + "/none: No such file or directory"},
      {"closed", "/in", 0, "open " + env.media + "/in: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chmod(env.media + "/in", c.mode);
    {
      ModeBitsRule rule;
      env.Run(c.sub);
    }
    Chmod(env.media + "/in", 0755);
    const localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.EndError, c.error);
    EXPECT_EQ(p.SkippedEntries, 0);
    EXPECT_EQ(env.Rows(), 0);
  }
}

// Past the first 20 the skipped entries are counted, not named.
TEST(ImportWalkTest, OutcomeNamesTheFirstTwentySkippedPaths) {
  ImportEnv env;
  testutil::WriteFile(env.work / "target.mp3", "target");
  for (int i = 0; i < 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/l%02d.mp3", i);
    ASSERT_EQ(symlink((env.work / "target.mp3").c_str(), (env.media + name).c_str()), 0);
  }
  env.Run();
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.SkippedEntries, 25);
  EXPECT_EQ(std::count(p.SkippedPaths.begin(), p.SkippedPaths.end(), '\n'), localfile::kMaxSkippedPaths);
  EXPECT_EQ(p.SkippedPaths.substr(0, p.SkippedPaths.find('\n')), env.media + "/l00.mp3: a symbolic link, not followed");
  EXPECT_EQ(env.Rows(), 0);
}

// A path that would break the outcome's lines is written escaped.
TEST(ImportWalkTest, SkippedPathsNeverHoldALineEnd) {
  ImportEnv env;
  ASSERT_EQ(symlink("/nowhere", (env.media + "/a\nb.jpg").c_str()), 0);
  env.Run();
  EXPECT_EQ(env.tp.GetProgress().SkippedPaths, env.media + "/a\\nb.jpg: a symbolic link, not followed\n");
}

// Links to files, inside the root or outside it, are never catalogued nor
// read: the file a link names inside the root is catalogued once, by its own
// path, and the file outside is not catalogued at all.
TEST(ImportWalkTest, LinksToFilesAreSkippedAndCounted) {
  ImportEnv env;
  const std::string m = env.media;
  ASSERT_TRUE(importtest::Jpeg(m + "/real.jpg", 40, 30));
  ASSERT_TRUE(importtest::Jpeg(env.work / "secret/outside.jpg", 30, 40));
  ASSERT_EQ(symlink((m + "/real.jpg").c_str(), (m + "/inside-link.jpg").c_str()), 0);
  ASSERT_EQ(symlink((env.work / "secret/outside.jpg").c_str(), (m + "/outside-link.jpg").c_str()), 0);
  env.Run();
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.Col("FilePath", "real.jpg"), "/real.jpg");
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileMD5=?",
                             {util::GetFileMD5Str(env.work / "secret/outside.jpg")}),
            0);
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.SkippedEntries, 2);
  EXPECT_EQ(p.SkippedLinks, 2);
  EXPECT_EQ(p.SkippedFolders, 0);
  EXPECT_EQ(p.SkippedPaths, m + "/inside-link.jpg: a symbolic link, not followed\n" + m +
                                "/outside-link.jpg: a symbolic link, not followed\n");
  EXPECT_EQ(p.TotalMediaFiles, 1);  // links are not counted as files to import
  EXPECT_EQ(p.ProcMediaFiles, 1);
}

// A folder swapped for a link after the walk has seen it, or a file swapped
// for a link before it is opened: the open below the root meets the link
// and the file is skipped, not read through.
TEST(ImportWalkTest, FolderOrFileSwappedForALinkIsNotReadThrough) {
  ImportEnv env;
  const std::string m = env.media;
  testutil::WriteFile(m + "/sub/b.mp3", "the real b");
  testutil::WriteFile(m + "/c.mp3", "the real c");
  testutil::WriteFile(env.work / "other/b.mp3", "another folder's b");
  testutil::WriteFile(env.work / "other/c.mp3", "another file c");
  Peer::SetPathHook(env.tp, [&](localfile::LoadPass pass, const std::string& path) {
    if (pass != localfile::LoadPass::kImport) return;
    if (path == m + "/sub/b.mp3") {
      std::filesystem::rename(m + "/sub", env.work / "sub-away");
      ASSERT_EQ(symlink((env.work / "other").c_str(), (m + "/sub").c_str()), 0);
    } else if (path == m + "/c.mp3") {
      std::filesystem::rename(m + "/c.mp3", env.work / "c-away.mp3");
      ASSERT_EQ(symlink((env.work / "other/c.mp3").c_str(), (m + "/c.mp3").c_str()), 0);
    }
  });
  env.Run();
  EXPECT_EQ(env.Rows(), 0);
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.SkippedEntries, 2);
  EXPECT_EQ(p.SkippedPaths, m + "/c.mp3: cannot open: a symbolic link on the way is not followed\n" + m +
                                "/sub/b.mp3: cannot open: a symbolic link on the way is not followed\n");
}

// A photo replaced by a link between its digest and its thumbnail: the
// converter reads the photo that was digested (here a stand-in converter
// makes the swap, then runs the real one), never what the link names.
TEST(ImportWalkTest, FileReplacedByALinkBeforeItsThumbnailIsNotReadThrough) {
  ImportEnv env({}, 1);
  const std::string m = env.media;
  ASSERT_TRUE(importtest::Jpeg(m + "/photo.jpg", 80, 60));
  ASSERT_TRUE(importtest::Jpeg(env.work / "other.jpg", 30, 60));
  const std::string tool = env.work / "swap-convert";
  const std::string photo = m + "/photo.jpg", away = env.work / "photo-away.jpg", other = env.work / "other.jpg";
  testutil::WriteFile(tool, "#!/bin/sh\nif [ -f '" + photo + "' ] && ! [ -L '" + photo + "' ]; then\n" + "  mv '" +
                                photo + "' '" + away + "'\n  ln -s '" + other + "' '" + photo + "'\nfi\nexec " +
                                std::string(testutil::kConvert) + " \"$@\"\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  env.tp.ImageConvert = tool;
  env.Run();
  ASSERT_EQ(env.Rows(), 1);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(testutil::PngSize(env.thumbs + "/" + env.Col("ThumbnailPath", "photo.jpg"), &w, &h));
  EXPECT_EQ(w, 512u);  // the landscape photo digested, not the portrait one linked
  EXPECT_EQ(h, 384u);
  EXPECT_TRUE(std::filesystem::is_symlink(m + "/photo.jpg"));
}

// Every odd name gets its row and its thumbnail through the import, photos
// and videos alike, also in a folder of the same name.
TEST(ImportWalkTest, EveryNameGetsItsThumbnail) {
  ImportEnv env;
  const char* const names[] = {"a{b}", "${x}", "@x", "msl:x", "x[0]", "a%d", "a*b", "a[1]", "#x", "a\nb", "\xff\xfe"};
  int i = 0;
  for (const char* name : names) {
    const std::string folder = env.media + "/" + name;
    std::filesystem::create_directories(folder);
    // Each copy its own content, so each is a new row; made under a plain
    // name, since the makers hand their output names to the tools.
    ASSERT_TRUE(importtest::Jpeg(env.work / "plain.jpg", 80 + i, 60));
    ASSERT_TRUE(importtest::Video(env.work / "plain.mp4", 2, 64 + 2 * i, 36));
    std::filesystem::rename(env.work / "plain.jpg", folder + "/" + name + ".jpg");
    std::filesystem::rename(env.work / "plain.mp4", folder + "/" + name + ".mp4");
    ++i;
  }
  env.Run();
  EXPECT_EQ(env.Rows(), 2 * i);
  for (const char* name : names) {
    for (const char* ext : {".jpg", ".mp4"}) {
      const std::string file = std::string(name) + ext;
      SCOPED_TRACE(vlog::Quote(file));
      const std::string thumb = env.Col("ThumbnailPath", file);
      ASSERT_FALSE(thumb.empty());
      uint32_t w = 0, h = 0;
      EXPECT_TRUE(testutil::PngSize(env.thumbs + "/" + thumb, &w, &h));
    }
  }
  EXPECT_EQ(env.tp.GetProgress().SkippedEntries, 0);
}

}  // namespace
