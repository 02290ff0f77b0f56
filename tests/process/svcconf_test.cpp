/*
 * Checks how the service's settings are read from config.cfg, filled with default folders, changed
 * while running and written back. Most tests write a small file into a temporary folder, run
 * StartUp or InitCfgFile on it, then compare the values held in memory and the bytes on disk.
 * SvcConf keeps both the running values and the parsed document, and the tests treat them apart: a
 * change can take effect in memory while its write fails. Where a write must not happen or must
 * fail, the old file has to stay as it was, with no temporary file left beside it.
 */
#include "process/SvcConf.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "process/DefaultFolders.h"
#include "support/FakeDrives.h"
#include "support/TestUtil.h"

using platform::drive::kDriveFixed;
using platform::drive::kDriveRemovable;
using process::SvcConf;

namespace {

// A computer whose best data drive is "D:", mounted at /data/d.
testutil::FakeDrives DriveD() {
  // C: carries the larger number yet is not the drive chosen, so the tests that expect /data/d
  // also show that C: does not win on that number.
  testutil::FakeDrives drives;
  drives.Add("C:", kDriveFixed, 100000, false, "/").Add("D:", kDriveFixed, 500, false, "/data/d");
  return drives;
}

// Start-up's settings steps: read the file, then fill empty settings.
void StartUp(SvcConf& conf, const std::string& path, testutil::FakeDrives drives) {
  conf.InitValue();
  (void)conf.InitCfgFile(path);  // as at start-up: a file that cannot be read leaves the defaults to fill in
  // Has to come after the read: it fills only settings that are still empty, so run earlier it
  // would see every path as empty and replace the ones the file names.
  process::autoSetSaveDataPath(conf, drives);
}

// What the RPC settings change does: set both, save both, write.
bool ChangeSettings(SvcConf& conf, const std::string& thumb, const std::string& upload) {
  // One hold spans all five steps. Locking for each step instead would let another change slip in
  // between the two paths, which the concurrency test below rules out.
  SvcConf::Locked held(conf);
  held.SetThumbRootPath(thumb);
  held.SetUploadPath(upload);
  // The setters above change the running values, while SaveConfValue changes the document that
  // Flush writes. A change needs both, or memory and file drift apart.
  held.SaveConfValue("Main", "ThumbRootPath", thumb);
  held.SaveConfValue("Main", "UploadPath", upload);
  // False means the file was not replaced; the running values set above stay changed all the same.
  return held.Flush();
}

// Counts files and folders directly in the folder, not below it, so a leftover temporary file
// shows up as one entry too many.
size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace

TEST(SvcConfTest, EmptySettingsGetDefaultsWrittenInTheExactForm) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  // One empty option uses "=" and the other ":", so both separators have to be accepted.
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath =\nUploadPath:\n");
  SvcConf conf;
  StartUp(conf, cfg, DriveD());
  EXPECT_EQ(conf.ThumbRootPath(), "/data/d/VelmoraThumb");
  EXPECT_EQ(conf.UploadPath(), "/data/d/Velmora");
  // The written form starts with an empty line, uses ": " whatever the separator was, and ends the
  // section with an empty line.
  EXPECT_EQ(testutil::ReadFile(cfg), "\n[Main]\nThumbRootPath: /data/d/VelmoraThumb\nUploadPath: /data/d/Velmora\n\n");
  struct stat st;
  ASSERT_EQ(stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left behind";
  EXPECT_EQ(conf.ImageConvert(), "./bin/convert.exe ");
  EXPECT_EQ(conf.VideoConvert(), "./bin/ffmpeg.exe ");
  EXPECT_EQ(conf.DBPath(), "./dat/");
}

TEST(SvcConfTest, OnlyTheEmptySettingIsDefaultedButBothAreWritten) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  testutil::WriteFile(cfg, "[Main]\nUploadPath = /srv/up  ; where phones upload\nThumbRootPath=\n");
  SvcConf conf;
  StartUp(conf, cfg, DriveD());
  EXPECT_EQ(conf.UploadPath(), "/srv/up");
  // One missing setting is enough to rewrite the whole file: UploadPath keeps its value but loses
  // its comment, and the options come out in alphabetical order.
  EXPECT_EQ(testutil::ReadFile(cfg), "\n[Main]\nThumbRootPath: /data/d/VelmoraThumb\nUploadPath: /srv/up\n\n");
}

TEST(SvcConfTest, NoQualifyingDriveGivesFoldersBelowTheRoot) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  testutil::WriteFile(cfg, "[Main]\n");
  testutil::FakeDrives only_c;
  only_c.Add("C:", kDriveFixed, 100000, false, "/");
  SvcConf conf;
  StartUp(conf, cfg, only_c);
  // With no drive to build on, the folder names are joined to nothing, which puts them directly
  // below "/".
  EXPECT_EQ(testutil::ReadFile(cfg), "\n[Main]\nThumbRootPath: /VelmoraThumb\nUploadPath: /Velmora\n\n");
}

TEST(SvcConfTest, UnreadableFileKeepsDefaultsForTheRunAndIsLeftUntouched) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file at all
    bool folder = false;  // a folder where the file is expected
  };
  // The first case holds a good ThumbRootPath line before the bad one, yet the default is expected
  // below: one bad line rejects the whole file. The long line is 17 bytes of "ThumbRootPath = /"
  // plus 65519 of x, exactly 65536.
  const Case cases[] = {
      {"line without separator", "[Main]\nThumbRootPath = /t\njust words\n"},
      {"indented line before any section", "  ThumbRootPath = /t\n"},
      {"empty option name", "[Main]\n = /t\n"},
      {"line of 65536 bytes", "[Main]\nThumbRootPath = /" + std::string(65536 - 17, 'x') + "\n"},
      {"missing file", ""},
      {"folder in place of the file", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    std::string cfg = dir / "config.cfg";
    if (c.folder) {
      std::filesystem::create_directory(cfg);
    } else if (!c.content.empty()) {
      testutil::WriteFile(cfg, c.content);
    }
    SvcConf conf;
    StartUp(conf, cfg, DriveD());
    // Without a document there is nothing to write from, which is why the defaults stay in memory
    // and the change further down returns false.
    EXPECT_FALSE(conf.HasDocument());
    EXPECT_EQ(conf.FileName(), cfg);
    EXPECT_EQ(conf.ThumbRootPath(), "/data/d/VelmoraThumb");
    EXPECT_EQ(conf.UploadPath(), "/data/d/Velmora");
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(cfg));
    } else if (c.content.empty()) {
      // Start-up does not create a settings file where there was none.
      EXPECT_FALSE(testutil::Exists(cfg));
    } else {
      EXPECT_EQ(testutil::ReadFile(cfg), c.content);
    }
    EXPECT_FALSE(ChangeSettings(conf, "/a", "/b")) << "a later change is a failed write";
    EXPECT_EQ(conf.ThumbRootPath(), "/a") << "but takes effect for the running process";
  }
}

TEST(SvcConfTest, LineJustBelowTheLimitIsRead) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  // 16 bytes of name and separator, one slash and 65518 of x make 65535, one below the rejected
  // length. The carriage return that follows is neither counted nor kept in the value.
  std::string value = "/" + std::string(65535 - 17, 'x');  // "ThumbRootPath = " is 16 bytes
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath = " + value + "\r\nUploadPath = /u\n");
  SvcConf conf;
  EXPECT_TRUE(conf.InitCfgFile(cfg).ok());
  EXPECT_EQ(conf.ThumbRootPath(), value);
}

TEST(SvcConfTest, CommentsContinuationsAndReferencesAreRead) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  setenv("VL_TEST_PICTURES", "/home/ann/Pictures", 1);
  // A "#" starts a comment only after a blank, so "#cut here" goes and "up#kept" stays. base
  // stands before any section and can still be referred to from [Main]. The indented last line
  // continues Notes.
  testutil::WriteFile(cfg,
                      "# settings\n"
                      "; more\n"
                      "base = /srv\n"
                      "[Main]\n"
                      "ThumbRootPath = ${VL_TEST_PICTURES}/thumbs #cut here\n"
                      "UploadPath: %(base)s/up#kept\n"
                      "Notes = first\n"
                      "\tsecond ; cut\n");
  SvcConf conf;
  EXPECT_TRUE(conf.InitCfgFile(cfg).ok());
  EXPECT_EQ(conf.ThumbRootPath(), "/home/ann/Pictures/thumbs");
  EXPECT_EQ(conf.UploadPath(), "/srv/up#kept");
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("VL_TEST_PICTURES");
}

TEST(SvcConfTest, UnsetVariableLeavesTheSettingEmptySoTheDefaultReplacesTheReference) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  unsetenv("VL_TEST_UNSET_VARIABLE");
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath = ${VL_TEST_UNSET_VARIABLE}/t\nUploadPath = /u\n");
  SvcConf conf;
  // An Error counts as true when something failed. Unlike an unreadable file, this one still
  // leaves a document, so the default can be written below, and UploadPath is read as usual.
  EXPECT_TRUE(conf.InitCfgFile(cfg));  // the unset variable fails the read of ThumbRootPath
  EXPECT_EQ(conf.ThumbRootPath(), "");
  testutil::FakeDrives drives = DriveD();
  process::autoSetSaveDataPath(conf, drives);
  EXPECT_EQ(testutil::ReadFile(cfg), "\n[Main]\nThumbRootPath: /data/d/VelmoraThumb\nUploadPath: /u\n\n");
}

TEST(SvcConfTest, SettingsChangesKeepOtherOptions) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  const std::string original =
      "; my settings\n[Main]\nThumbRootPath = /t\nLanguage = en\nUploadPath = /u\n[Extra]\nKey = v\n";
  testutil::WriteFile(cfg, original);
  SvcConf conf;
  StartUp(conf, cfg, DriveD());
  EXPECT_EQ(testutil::ReadFile(cfg), original) << "nothing to default, nothing written";

  // A rewrite sorts the options within a section and drops comments, but keeps [Extra] and the
  // unrelated Language option.
  const std::string changed =
      "\n[Main]\nLanguage: en\nThumbRootPath: /t2\nUploadPath: /u2\n\n[Extra]\nKey: v\n\n";
  ASSERT_TRUE(ChangeSettings(conf, "/t2", "/u2"));
  EXPECT_EQ(testutil::ReadFile(cfg), changed);
  ASSERT_TRUE(ChangeSettings(conf, "/t2", "/u2"));
  EXPECT_EQ(testutil::ReadFile(cfg), changed) << "a second write still holds every option";
}

TEST(SvcConfTest, RpcUsersIsOptionalAndSurvivesSettingsChanges) {
  testutil::TempDir dir;
  struct Case {
    const char* file;
    const char* want;
  } cases[] = {
      {"[Main]\nThumbRootPath = /t\nUploadPath = /u\n", ""},
      {"[Main]\nThumbRootPath = /t\nUploadPath = /u\nRpcUsers = ann, bob\n", "ann, bob"},
      {"[Main]\nThumbRootPath = /t\nUploadPath = /u\nRpcUsers =\n", ""},
      {"not a settings file\n", ""},
  };
  for (const Case& c : cases) {
    std::string cfg = dir / "config.cfg";
    testutil::WriteFile(cfg, c.file);
    SvcConf conf;
    StartUp(conf, cfg, DriveD());
    EXPECT_EQ(conf.RpcUsers(), c.want) << c.file;
    // The result is ignored because the last case has no document, so its write fails; the others
    // succeed.
    ChangeSettings(conf, "/t2", "/u2");
    EXPECT_EQ(conf.RpcUsers(), c.want) << c.file;
    if (*c.want) {
      EXPECT_NE(testutil::ReadFile(cfg).find(std::string("RpcUsers: ") + c.want), std::string::npos);
    }
  }
}

// ThumbnailWorkers: a number from 1 to 256, else 0 (the service chooses).
TEST(SvcConfTest, ThumbnailWorkersIsANumberFromOneTo256OrLeftToTheService) {
  testutil::TempDir dir;
  // Trailing text as in "4x" voids the whole number rather than giving 4, and "99999999999" is too
  // large for an int, so it must not wrap into the range.
  struct Case {
    const char* value;  // nullptr: no such option
    int want;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"8", 8}, {"256", 256}, {"0", 0},  {"257", 0},
               {"-2", 0},    {"4x", 0}, {"", 0}, {"four", 0}, {"99999999999", 0}};
  for (const Case& c : cases) {
    const std::string cfg = dir / "config.cfg";
    testutil::WriteFile(cfg, std::string("[Main]\nThumbRootPath = /t\nUploadPath = /u\n") +
                                 (c.value ? std::string("ThumbnailWorkers = ") + c.value + "\n" : ""));
    SvcConf conf;
    StartUp(conf, cfg, DriveD());
    EXPECT_EQ(conf.ThumbnailWorkers(), c.want) << (c.value ? c.value : "(absent)");
  }
  // An object that never went through start-up has to give the same fallback.
  SvcConf unread;
  EXPECT_EQ(unread.ThumbnailWorkers(), 0);
}

// PreviewCacheMiB: a number from 1 to 1048576, else 2048 (2 GiB).
TEST(SvcConfTest, PreviewCacheMiBIsANumberFromOneTo1048576Or2048) {
  testutil::TempDir dir;
  // The last value does not fit in 64 bits, and "2G" is refused because no unit suffix is
  // understood; both give 2048.
  struct Case {
    const char* value;  // nullptr: no such option
    uint64_t want;
  } cases[] = {{nullptr, 2048}, {"1", 1},     {"500", 500},   {"1048576", 1048576}, {"1048577", 2048},
               {"0", 2048},     {"-5", 2048}, {"2G", 2048},   {"", 2048},           {"99999999999999999999", 2048}};
  for (const Case& c : cases) {
    const std::string cfg = dir / "config.cfg";
    testutil::WriteFile(cfg, std::string("[Main]\nThumbRootPath = /t\nUploadPath = /u\n") +
                                 (c.value ? std::string("PreviewCacheMiB = ") + c.value + "\n" : ""));
    SvcConf conf;
    StartUp(conf, cfg, DriveD());
    EXPECT_EQ(conf.PreviewCacheMiB(), c.want) << (c.value ? c.value : "(absent)");
  }
  SvcConf unread;
  EXPECT_EQ(unread.PreviewCacheMiB(), 2048u);
}

// A write killed before its rename leaves a temporary file beside the
// settings; start-up removes it and reads the whole settings file.
TEST(SvcConfTest, StartUpRemovesTheTemporaryFilesOfAnInterruptedWrite) {
  testutil::TempDir dir;
  std::string cfg = dir / "conf/config.cfg";
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath = /t\nUploadPath = /u\n");
  testutil::WriteFile(cfg + ".tmpk1LL3d", "\n[Main]\nThumbRootPath: /t2\nUplo");
  // Only names with something after ".tmp" are removed, so this bare one has to survive.
  testutil::WriteFile(cfg + ".tmp", "not ours");
  SvcConf conf;
  StartUp(conf, cfg, DriveD());
  // The leftover holds /t2, so /t shows that its contents were not taken over.
  EXPECT_EQ(conf.ThumbRootPath(), "/t");
  EXPECT_FALSE(testutil::Exists(cfg + ".tmpk1LL3d"));
  EXPECT_TRUE(testutil::Exists(cfg + ".tmp"));
  EXPECT_EQ(EntriesIn(dir / "conf"), 2u);
}

// An option continued over several lines is written back as continuation
// lines, so later settings changes keep succeeding and the value survives.
TEST(SvcConfTest, ContinuedOptionsDoNotStopLaterWrites) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  testutil::WriteFile(cfg,
                      "[Main]\n"
                      "ThumbRootPath = /t\n"
                      "Notes = first\n"
                      "   second line ; cut\n"
                      "UploadPath = /u\n");
  SvcConf conf;
  StartUp(conf, cfg, DriveD());
  // The three blanks of the continuation line become one tab, and its comment is gone.
  const std::string changed = "\n[Main]\nNotes: first\n\tsecond line\nThumbRootPath: /t2\nUploadPath: /u2\n\n";
  ASSERT_TRUE(ChangeSettings(conf, "/t2", "/u2"));
  EXPECT_EQ(testutil::ReadFile(cfg), changed);
  ASSERT_TRUE(ChangeSettings(conf, "/t2", "/u2")) << "every later change is written too";
  EXPECT_EQ(testutil::ReadFile(cfg), changed);

  // Closes the circle: the written tab form is parsed by a new object and must produce the same
  // bytes again.
  SvcConf reread;
  StartUp(reread, cfg, DriveD());
  EXPECT_EQ(reread.ThumbRootPath(), "/t2");
  ASSERT_TRUE(ChangeSettings(reread, "/t2", "/u2"));
  EXPECT_EQ(testutil::ReadFile(cfg), changed) << "the written form reads back identically";
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(SvcConfTest, ValuesThatWouldNotReadBackFailTheWriteAndLeaveTheFile) {
  // Each value would change on reading: blanks at either end or after a line break are trimmed,
  // and a comment mark at the start or after a blank cuts the rest.
  const char* bad[] = {"/a\n\nb", "/a\n b", "/a\rb", "/a #b", "/a\t;b", " /a", "/a ", ";x"};
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    testutil::TempDir dir;
    std::string cfg = dir / "config.cfg";
    const std::string original = "[Main]\nThumbRootPath = /t\nUploadPath = /u\n";
    testutil::WriteFile(cfg, original);
    SvcConf conf;
    ASSERT_FALSE(conf.InitCfgFile(cfg));
    EXPECT_FALSE(ChangeSettings(conf, value, "/u"));
    EXPECT_EQ(testutil::ReadFile(cfg), original);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    // The same object is used again, so a refused value must not block the next valid change.
    EXPECT_TRUE(ChangeSettings(conf, "/a#b c;d", "/u")) << "comment marks without a blank before are fine";
    SvcConf reread;
    ASSERT_FALSE(reread.InitCfgFile(cfg));
    EXPECT_EQ(reread.ThumbRootPath(), "/a#b c;d");
  }
}

TEST(SvcConfTest, FailedWriteKeepsTheOldFileAndTheDocument) {
  testutil::TempDir dir;
  std::string cfg = dir / "conf/config.cfg";
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath = /t\nUploadPath = /u\n");
  SvcConf conf;
  ASSERT_FALSE(conf.InitCfgFile(cfg));
  // A folder where the file is expected makes the final rename fail.
  std::filesystem::remove(cfg);
  // A plain file cannot be renamed over a folder, so the write gets as far as its last step before
  // it fails.
  std::filesystem::create_directories(cfg + "/x");
  EXPECT_FALSE(ChangeSettings(conf, "/t2", "/u2"));
  EXPECT_TRUE(std::filesystem::is_directory(cfg + "/x"));
  EXPECT_EQ(EntriesIn(dir / "conf"), 1u) << "the temporary file is removed";
  // Once the way is clear the next write holds everything.
  std::filesystem::remove_all(cfg);
  // Nothing is set again here: /t2 and /u2 come from the document, which kept the failed change.
  EXPECT_TRUE(conf.Flush());
  EXPECT_EQ(testutil::ReadFile(cfg), "\n[Main]\nThumbRootPath: /t2\nUploadPath: /u2\n\n");
}

// Settings changes from two connections at once: each holds the lock across
// its steps, so the file always holds one change's pair, never a mix, and
// readers never see a torn pair either.
TEST(SvcConfConcurrencyTest, ChangesHeldAcrossTheirStepsNeverMix) {
  testutil::TempDir dir;
  std::string cfg = dir / "config.cfg";
  testutil::WriteFile(cfg, "[Main]\nThumbRootPath = /t0\nUploadPath = /u0\n");
  SvcConf conf;
  ASSERT_FALSE(conf.InitCfgFile(cfg));
  std::atomic<bool> mixed{false};
  auto writer = [&](int id) {
    for (int i = 0; i < 20; ++i) {
      // Both paths of a change share one tag: writer 1 in round 7 sets /t1-7 and /u1-7. Cutting
      // two characters leaves "1-7" on both sides, so unequal tails mean a mix.
      std::string n = std::to_string(id) + "-" + std::to_string(i);
      EXPECT_TRUE(ChangeSettings(conf, "/t" + n, "/u" + n));
    }
  };
  auto reader = [&] {
    for (int i = 0; i < 200; ++i) {
      SvcConf::Locked held(conf);
      if (held.ThumbRootPath().substr(2) != held.UploadPath().substr(2)) mixed = true;
    }
  };
  std::thread a(writer, 1), b(writer, 2), c(reader);
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(mixed);
  SvcConf back;
  ASSERT_FALSE(back.InitCfgFile(cfg));
  EXPECT_EQ(back.ThumbRootPath().substr(2), back.UploadPath().substr(2));
  // Each write happens under the same hold as its setters, so the last change in memory is also
  // the last one on disk.
  EXPECT_EQ(back.ThumbRootPath(), conf.ThumbRootPath());
}

// A write that runs out of space leaves the old file whole.
TEST(SvcConfTest, FullFileSystemLeavesTheOldFileWhole) {
  std::string probe = testutil::BinaryDir() + "/tests/helpers/settings_probe";
  std::string script = testutil::SourceDir() + "/tests/helpers/full_fs.sh";
  // A private mount namespace keeps the small file system the script mounts out of sight of the
  // rest of the machine.
  testutil::RunResult r = testutil::Run({"unshare", "-m", "--propagation", "private", "/bin/sh", script, probe});
  if (r.exit_code == 77) GTEST_SKIP() << "cannot mount a tmpfs: " << r.err;
  // Not being allowed to create the namespace says nothing about the settings code, so it skips
  // the test; other non-zero exits fail it.
  if (r.exit_code != 0 && r.err.find("unshare failed") != std::string::npos) {
    GTEST_SKIP() << "no private mount namespace: " << r.err;
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("flush 0\n"), std::string::npos) << r.out;
  size_t file = r.out.find("file\n");
  ASSERT_NE(file, std::string::npos) << r.out;
  // Compares to the end of the output. The " = " separators show the original bytes, since a
  // rewrite would have used ": ".
  EXPECT_EQ(r.out.substr(file), "file\n[Main]\nThumbRootPath = /old\nUploadPath = /up\ntemporary files: 0\n");
}
