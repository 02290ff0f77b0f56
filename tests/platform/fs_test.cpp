/*
 * Exercises the file system helpers on real temporary folders: renames and moves that must not
 * overwrite, folder creation, status and times, chunked reads, and whole-file replacement with its
 * leftovers and modes. Most tests check the return value and then look at the disk, since a
 * refused operation must also leave the old files as they were. An Error is true on failure, so
 * EXPECT_TRUE on a bare call expects a refusal, while .ok() expects success. Several tests also
 * list the folder afterwards to show that no temporary file stays behind.
 */
#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "platform/process/Umask.h"
#include "support/MountNamespace.h"
#include "support/TestUtil.h"

namespace fs = platform::fs;

TEST(FsTest, RenameNoReplaceNeverReplaces) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "a", "A");
  testutil::WriteFile(dir / "b", "B");
  // The target exists, so the rename is refused and both files keep their content.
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

TEST(FsTest, MoveNoReplaceAcrossFileSystemsCopiesKeepsTimesAndNeverReplaces) {
  testutil::TempDir dir;
  const std::string content(3 << 20, 'm');  // more than one piece of the copy
  const bool ran = testutil::InPrivateMounts([&] {
    const std::string other = dir / "other";
    std::filesystem::create_directories(other);
    // A separate tmpfs makes a plain rename impossible, which forces the copy. Its 8 MiB hold the
    // 3 MiB file but not the 9 MiB one used at the end.
    ASSERT_TRUE(testutil::MountTmpfs(other, "8m"));
    testutil::WriteFile(dir / "a", content);
    ASSERT_EQ(chmod((dir / "a").c_str(), 0640), 0);
    // The order is access time, then modification time. The 5000 nanoseconds show that a copy
    // keeping only whole seconds is not enough.
    const timespec when[2] = {{1000000000, 0}, {1100000000, 5000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a").c_str(), when, 0), 0);
    testutil::WriteFile(other + "/taken", "B");

    // Tells an occupied target apart from other failures: true when the name exists, false after a
    // successful move and also when the space runs out.
    bool taken = false;
    EXPECT_TRUE(fs::MoveNoReplace(dir / "a", other + "/taken", &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(testutil::ReadFile(other + "/taken"), "B");
    EXPECT_EQ(testutil::ReadFile(dir / "a"), content);

    ASSERT_TRUE(fs::MoveNoReplace(dir / "a", other + "/moved", &taken).ok());
    EXPECT_FALSE(taken);
    EXPECT_FALSE(testutil::Exists(dir / "a"));
    EXPECT_EQ(testutil::ReadFile(other + "/moved"), content);
    struct stat st;
    ASSERT_EQ(stat((other + "/moved").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5000);
    // The full listing is compared, so a temporary copy under whatever name would show up.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(other)) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"moved", "taken"})) << "no temporary file left";

    // Too big for the file system: nothing arrives, the source stays.
    testutil::WriteFile(dir / "big", std::string(9 << 20, 'b'));
    EXPECT_TRUE(fs::MoveNoReplace(dir / "big", other + "/big", &taken));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(testutil::Exists(other + "/big"));
    EXPECT_EQ(std::filesystem::file_size(dir / "big"), 9u << 20);
    EXPECT_TRUE(testutil::Unmount(other));
  });
  if (!ran) GTEST_SKIP() << "no private mount namespace here";
}

// A file name may hold any byte; error texts go into log lines, so the paths
// in them are quoted: a newline never starts a line of the log.
TEST(FsTest, ErrorTextsQuoteThePath) {
  testutil::TempDir dir;
  // The byte E9 followed by a newline is not valid UTF-8, and the text after the newline looks
  // like a log line of its own. The quoted form spells both bytes as escapes and so stays on one
  // line.
  const std::string odd = dir / "caf\xE9\n[EROR] x";
  const std::string quoted = dir.path() + "/caf\\xE9\\n[EROR] x";
  fs::FileStatus st;
  testutil::WriteFile(dir / "file", "");
  std::vector<std::pair<std::string, Error>> cases;
  cases.emplace_back("stat " + quoted + ": No such file or directory", fs::Stat(odd, &st));
  cases.emplace_back("remove " + quoted + ": No such file or directory", fs::RemoveFile(odd));
  cases.emplace_back("rename " + quoted + " to " + quoted + "2: No such file or directory",
                     fs::RenameNoReplace(odd, odd + "2"));
  cases.emplace_back("open " + quoted + ": No such file or directory",
                     fs::ReadFileChunks(odd, [](const char*, size_t) {}));
  // Only now does the name exist, as a regular file, so MakeDirs meets a file in the way. The
  // cases above need it to be missing, so this step has to come after them.
  testutil::WriteFile(odd, "");
  cases.emplace_back("mkdir " + quoted + ": Not a directory", fs::MakeDirs(odd));
  for (const auto& [text, err] : cases) EXPECT_EQ(err.message(), text);
}

TEST(FsTest, MakeDirsCreatesParentsAndRefusesAFileInTheWay) {
  testutil::TempDir dir;
  ASSERT_TRUE(fs::MakeDirs(dir / "x/y/z").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
  EXPECT_TRUE(fs::MakeDirs(dir / "x/y/z").ok()) << "existing folder";
  EXPECT_TRUE(fs::MakeDirs(dir / "x/y/z/").ok()) << "trailing separator";
  testutil::WriteFile(dir / "f", "");
  // A path that exists is good enough only if it is a folder; a file fails both as the target and
  // as a parent.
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
  // The file was created before its content was written, so its birth cannot be later than its
  // modification.
  EXPECT_LE(st.birth_time.tv_sec, st.modify_time.tv_sec);

  timespec when{1500000000, 0};
  ASSERT_TRUE(fs::SetAccessTime(f, when).ok());
  fs::FileStatus after;
  ASSERT_TRUE(fs::Stat(f, &after).ok());
  EXPECT_EQ(after.access_time.tv_sec, 1500000000);
  // This compares with the status taken before the change, so it must run before st is filled
  // again for the folder.
  EXPECT_EQ(after.modify_time.tv_sec, st.modify_time.tv_sec) << "modification time kept";

  ASSERT_TRUE(fs::Stat(dir.path(), &st).ok());
  EXPECT_TRUE(st.is_dir);
  EXPECT_TRUE(fs::Exists(dir.path()));
  ASSERT_TRUE(fs::RemoveFile(f).ok());
  EXPECT_FALSE(fs::Exists(f));
  // Removing a file that is already gone is an error, not a silent success.
  EXPECT_TRUE(fs::RemoveFile(f));
  EXPECT_TRUE(fs::Stat(f, &st));
}

TEST(FsTest, ReadOpenFileChunksReadsFromTheStartAndRewinds) {
  testutil::TempDir dir;
  std::string f = dir / "f";
  // The 7 extra bytes leave a short last piece after the full megabytes. The pattern i * 31 runs
  // through all 256 byte values, zero included, so a reader that stops at a zero byte would be
  // caught.
  std::string content(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  testutil::WriteFile(f, content);
  FILE* fp = std::fopen(f.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  // The position is moved away from 0 first; a reader that began at the current offset would lose
  // the first 100 bytes.
  ASSERT_EQ(std::fseek(fp, 100, SEEK_SET), 0);
  std::string got;
  ASSERT_TRUE(fs::ReadOpenFileChunks(fileno(fp), [&](const char* d, size_t n) { got.append(d, n); }).ok());
  EXPECT_EQ(got, content);
  // lseek asks the descriptor itself, because the FILE object keeps a position of its own.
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
  // A file cannot take the place of a folder, and the second call has no folder to write in. Both
  // have to clean up whatever they had begun.
  EXPECT_TRUE(fs::ReplaceFileContents(dir / "d", "x", 0644));
  EXPECT_TRUE(fs::ReplaceFileContents(dir / "nope/f", "x", 0644));
  size_t n = 0;
  // Each comparison yields 0 or 1, so n counts the names that contain ".tmp".
  for (auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(n, 0u) << "no temporary file left";
}

// Leftovers of an interrupted replacement go; every other name stays.
TEST(FsTest, RemoveReplaceLeftoversTakesOnlyItsOwnTemporaryNames) {
  testutil::TempDir dir;
  std::string cfg = dir / "conf/config.cfg";
  testutil::WriteFile(cfg, "whole");
  std::string made = cfg + ".tmpXXXXXX";  // a name as the replacement makes it
  // mkstemp replaces the six X in place, so made then holds the real name and can join the list of
  // leftovers.
  int fd = mkstemp(made.data());
  ASSERT_GE(fd, 0);
  close(fd);
  // A leftover is the target's name, then ".tmp", then exactly six ASCII letters or digits.
  const std::vector<std::string> leftovers = {made, cfg + ".tmpAb12Z9", cfg + ".tmp000000"};
  for (const std::string& f : leftovers) testutil::WriteFile(f, "[Main]\nThumbRo");
  // Near misses, each breaking one part of that rule: five or seven characters, a hyphen, another
  // case, a different base name. The one ending in bytes C3 A9 has six bytes after ".tmp", but the
  // last two are not ASCII.
  const std::vector<std::string> others = {
      "config.cfg",           "config.cfg.tmpAb12Z",   "config.cfg.tmpAb12Z90", "config.cfg.tmpAb-2Z9",
      "config.cfg.tmpAb12\xc3\xa9", "config.cfg.TMPAb12Z9", "xconfig.cfg.tmpAb12Z9", "config.cfg.bak",
      "config.cfg.tmp",       "logs.xml.tmpAb12Z9",
  };
  for (const std::string& f : others) {
    if (f != "config.cfg") testutil::WriteFile(dir / ("conf/" + f), "keep");
  }
  // FOLDER and LINKED are six letters each, so these two names fit the pattern. They stay because
  // they are a folder and a link, not regular files.
  std::filesystem::create_directories(dir / "conf/config.cfg.tmpFOLDER");
  std::filesystem::create_symlink("config.cfg", dir / "conf/config.cfg.tmpLINKED");

  std::vector<std::string> removed;
  ASSERT_TRUE(fs::RemoveReplaceLeftovers(cfg, &removed).ok());
  // A directory listing has no fixed order, so both lists are sorted before they are compared.
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> want = leftovers;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(removed, want);
  std::set<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir / "conf")) left.insert(e.path().filename().string());
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert("config.cfg.tmpFOLDER");
  expected.insert("config.cfg.tmpLINKED");
  EXPECT_EQ(left, expected);
  EXPECT_EQ(testutil::ReadFile(cfg), "whole");

  // Through a symbolic link the leftovers lie beside the linked file.
  testutil::WriteFile(dir / "real/settings.cfg", "whole");
  testutil::WriteFile(dir / "real/settings.cfg.tmpQ1w2E3", "part");
  std::filesystem::create_symlink("../real/settings.cfg", dir / "conf/linked.cfg");
  removed.clear();
  ASSERT_TRUE(fs::RemoveReplaceLeftovers(dir / "conf/linked.cfg", &removed).ok());
  // The reported path is that of the linked file's folder, not of the link's.
  EXPECT_EQ(removed, std::vector<std::string>{dir / "real/settings.cfg.tmpQ1w2E3"});

  // A missing folder holds no leftovers.
  EXPECT_TRUE(fs::RemoveReplaceLeftovers(dir / "nope/config.cfg", &removed).ok());
}

// Under the service's umask a new file is private, and a replaced one keeps
// the mode it had (a user's 0644 settings stay 0644, a 0600 one stays 0600).
TEST(FsTest, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask) {
  testutil::TempDir dir;
  // umask() returns the old mask while setting the new one. The mask belongs to the whole process,
  // not to this test alone.
  const mode_t saved = ::umask(platform::kPrivateUmask);
  EXPECT_EQ(platform::CurrentUmask(), platform::kPrivateUmask);
  struct Case {
    const char* name;
    int existing;  // mode of a file already there, or -1
    // Each call passes 0644. For a new file the umask strips the read bits of group and others,
    // giving 0600; for an existing file the old mode wins over both, so 0640 stays 0640.
    mode_t want;
  } cases[] = {
      {"new", -1, 0600},
      {"replaced 0644", 0644, 0644},
      {"replaced 0600", 0600, 0600},
      {"replaced 0640", 0640, 0640},
  };
  for (const Case& c : cases) {
    const std::string f = dir / c.name;
    if (c.existing >= 0) {
      testutil::WriteFile(f, "old");
      // chmod is not subject to the umask, unlike the mode given when a file is created, so the
      // old file gets exactly the mode of its row.
      ASSERT_EQ(::chmod(f.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    ASSERT_FALSE(fs::ReplaceFileContents(f, "new", 0644)) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << c.name;
    EXPECT_EQ(testutil::ReadFile(f), "new");
  }
  ASSERT_FALSE(fs::MakeDirs(dir / "made/below"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "made/below").c_str(), &st), 0);
  // New folders follow the umask as well: only the owner may enter them.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::umask(saved);
}
