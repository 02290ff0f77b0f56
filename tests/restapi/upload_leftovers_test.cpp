// Uploads that leave nothing behind: a failed catalogue save retried by the
// next announcement, a root that stays the one of the first chunk when the
// settings change, idle entries that expire, a table that stays within its
// cap, partial files of earlier runs removed at start, and descriptors that
// stay flat however many uploads are abandoned.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "support/LogCapture.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;

const char kNoMediaFile[] =
    "CREATE TRIGGER refuse BEFORE INSERT ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused'); END";

// An upload fixture whose upload clock the test moves.
struct ClockedFixture : UploadFixture {
  int64_t now = 1000;
  ClockedFixture() { Clock(); }
  void Clock() {
    link->uploadClock = [this] { return now; };
  }
  void Advance(std::chrono::milliseconds by) { now += by.count(); }
};

size_t OpenDescriptors() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n - 1;  // the listing's own
}

TEST(UploadLeftoversTest, FailedSaveIsRetriedByTheNextAnnouncementWithOrWithoutReset) {
  struct Case {
    const char* what;
    bool nameTaken;
    int64_t reset;
    const char* stored;
  } cases[] = {
      {"announced again", false, 0, "IMG_0700.JPG"},
      {"announced again with FReset 1, stored under a numbered name", true, 1, "IMG_0700(2).JPG"},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadFixture f;
    const std::string auth = f.Login("42");
    const std::string content = Content(6000, ++seed);
    if (c.nameTaken) testutil::WriteFile(f.MonthFolder("42") + "/IMG_0700.JPG", "another photo");
    ASSERT_FALSE(f.fx.Exec(kNoMediaFile));
    ASSERT_EQ(f.Announce(auth, "IMG_0700.JPG", content).Result, 0);
    ASSERT_EQ(f.Chunk(auth, content, 0, 6000).Result, 17) << "verified and placed, the save failed";
    const std::string placed = f.MonthFolder("42") + "/" + c.stored;
    ASSERT_EQ(testutil::ReadFile(placed), content);
    // While the catalogue still fails, the retry answers 17 and keeps the entry.
    EXPECT_EQ(f.Announce(auth, "IMG_0700.JPG", content, {{"FReset", c.reset}}).Result, 17);
    EXPECT_EQ(f.Uploads(), 1u);
    ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));

    Reply r = f.Announce(auth, "IMG_0700.JPG", content, {{"FReset", c.reset}});
    EXPECT_EQ(r.Result, 15);
    EXPECT_EQ(r.FOffset, 0);
    EXPECT_EQ(f.Uploads(), 0u);
    EXPECT_EQ(f.fx.QueryText("SELECT FilePath FROM MediaFile"), std::string("/Phone(42)/2018-04/") + c.stored);
    EXPECT_EQ(f.fx.QueryText("SELECT LastFileTimestamp FROM LastUploadFileTimestamp"), "1523000000000");
    // One copy, and the next announcement finds it catalogued.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.MonthFolder("42")),
                            std::filesystem::directory_iterator()),
              c.nameTaken ? 2 : 1);
    EXPECT_EQ(f.Announce(auth, "IMG_0700.JPG", content, {{"FReset", c.reset}}).Result, 15);
    EXPECT_EQ(f.Rows(), 1);
  }
}

TEST(UploadLeftoversTest, RootOfTheFirstChunkHoldsWhateverTheSettingsSayAtSaveTime) {
  // The first chunk puts the file below the device's latest month folder and
  // fixes that folder's root; the row is relative to it.
  struct Case {
    const char* what;
    bool changeBeforeFirstChunk;
    const char *up, *thumbs;
  } cases[] = {{"settings changed between the first and the last chunk", false, "up", "thumbs"},
               {"settings changed between the announcement and the first chunk", true, "up2", "thumbs2"}};
  unsigned seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadFixture f;
    const std::string auth = f.Login("42");
    const std::string content = Content(5000, ++seed);
    ASSERT_EQ(f.Announce(auth, "IMG_0800.JPG", content).Result, 0);
    auto change = [&] {
      f.conf.SetUploadPath(f.media / "up2");
      f.conf.SetThumbRootPath(f.media / "thumbs2");
      // The device's later announcements register and use the new folders.
      ASSERT_EQ(f.Announce(auth, "other.jpg", Content(100, 99)).Result, 0);
    };
    if (c.changeBeforeFirstChunk) change();
    ASSERT_EQ(f.Chunk(auth, content, 0, 2000).FOffset, 2000);
    if (!c.changeBeforeFirstChunk) change();
    ASSERT_EQ(f.Chunk(auth, content, 2000, 3000).Result, 16);

    const std::string md5 = util::GetStrMD5(content, true);
    EXPECT_EQ(f.fx.QueryText("SELECT r.RFilePath||'|'||m.FilePath||'|'||m.ThumbnailPath FROM MediaFile m "
                             "JOIN FileLoadPath r ON r.FileLoadPathId=m.RootPathId WHERE m.FileMD5=?",
                             {md5}),
              f.media / c.up + "|/Phone(42)/2018-04/IMG_0800.JPG|/Phone(42)/2018-04/" + md5 + ".png");
    datalayer::FileInfo rec;
    bool found = false;
    ASSERT_FALSE(f.db.IsFileInfoExist(md5, &rec, &found));
    ASSERT_TRUE(found);
    EXPECT_EQ(testutil::ReadFile(rec.FilePath), content) << "the row names the file";
    EXPECT_EQ(rec.ThumbnailPath, f.media / c.thumbs + "/Phone(42)/2018-04/" + md5 + ".png");
  }
}

TEST(UploadLeftoversTest, IdleEntriesExpireWithTheirPartialFiles) {
  ClockedFixture f;
  const std::string auth = f.Login("42");
  const std::string a = Content(3000, 1), b = Content(3000, 2), c = Content(3000, 3);
  ASSERT_EQ(f.Announce(auth, "a.jpg", a).Result, 0);
  ASSERT_EQ(f.Chunk(auth, a, 0, 1).FOffset, 1);
  ASSERT_EQ(f.Announce(auth, "b.jpg", b).Result, 0);
  ASSERT_EQ(f.Chunk(auth, b, 0, 1).FOffset, 1);
  f.Advance(std::chrono::hours(24) - std::chrono::milliseconds(1));
  ASSERT_EQ(f.Chunk(auth, b, 1, 1).FOffset, 2) << "a request keeps its entry";
  ASSERT_EQ(f.Announce(auth, "c.jpg", c).Result, 0);
  EXPECT_EQ(f.Uploads(), 3u) << "a is idle just under the limit";
  f.Advance(std::chrono::milliseconds(1));
  ASSERT_EQ(f.Announce(auth, "c.jpg", c).Result, 0);
  EXPECT_EQ(f.Uploads(), 2u);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", a)));
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", b)), b.substr(0, 2));
  EXPECT_EQ(f.OpenPartialFiles(), 1u);
  Reply r = f.Announce(auth, "a.jpg", a);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, 0) << "a starts again";
  f.SendFrom(auth, b, 2, 1000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/b.jpg"), b);
}

TEST(UploadLeftoversTest, ExpiryCataloguesAPlacedFileOrLeavesItWhereItIsAndSaysSo) {
  ClockedFixture f;
  const std::string auth = f.Login("42");
  const std::string a = Content(3000, 4), b = Content(3000, 5);
  ASSERT_FALSE(f.fx.Exec(kNoMediaFile));
  for (const std::string* c : {&a, &b}) {
    ASSERT_EQ(f.Announce(auth, c == &a ? "a.jpg" : "b.jpg", *c).Result, 0);
    ASSERT_EQ(f.Chunk(auth, *c, 0, 3000).Result, 17);
  }
  ASSERT_EQ(f.Uploads(), 2u);
  f.Advance(std::chrono::hours(24));
  {
    testutil::LogCapture log;
    ASSERT_EQ(f.Announce(auth, "c.jpg", Content(10, 6)).Result, 0);
    bool said = false;
    for (const std::string& m : log.Messages(vlog::Level::ERROR)) {
      said |= m.find("uncatalogued: its verified file stays at " + f.MonthFolder("42") + "/a.jpg") != std::string::npos;
    }
    EXPECT_TRUE(said);
  }
  EXPECT_EQ(f.Uploads(), 1u) << "both left the table";
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/a.jpg"), a) << "the file stays where it is";

  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  const std::string d = Content(3000, 7);
  ASSERT_FALSE(f.fx.Exec(kNoMediaFile));
  ASSERT_EQ(f.Announce(auth, "d.jpg", d).Result, 0);
  ASSERT_EQ(f.Chunk(auth, d, 0, 3000).Result, 17);
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  f.Advance(std::chrono::hours(25));
  ASSERT_EQ(f.Announce(auth, "c.jpg", Content(10, 6)).Result, 0);
  EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FilePath) FROM MediaFile"), "/Phone(42)/2018-04/d.jpg")
      << "catalogued as it left";
  EXPECT_EQ(f.Uploads(), 1u);
}

TEST(UploadLeftoversTest, TheEntryIdleLongestGoesWhenTheTableIsFull) {
  ClockedFixture f;
  f.link->uploadLimits.maxEntries = 3;
  const std::string auth = f.Login("42");
  std::vector<std::string> files;
  for (unsigned i = 0; i < 3; ++i) {
    files.push_back(Content(2000, 30 + i));
    ASSERT_EQ(f.Announce(auth, "f" + std::to_string(i) + ".jpg", files[i]).Result, 0);
    ASSERT_EQ(f.Chunk(auth, files[i], 0, 10).FOffset, 10);
    f.Advance(std::chrono::seconds(1));
  }
  ASSERT_EQ(f.Chunk(auth, files[0], 10, 10).FOffset, 20);  // f1 is now idle longest
  const std::string extra = Content(2000, 40);
  ASSERT_EQ(f.Announce(auth, "f3.jpg", extra).Result, 0);
  EXPECT_EQ(f.Uploads(), 3u);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", files[1])));
  EXPECT_EQ(f.Announce(auth, "f1.jpg", files[1]).FOffset, 0) << "f1 starts again, f2 goes";
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", files[2])));
  EXPECT_EQ(f.Announce(auth, "f0.jpg", files[0]).FOffset, 20);
  EXPECT_EQ(f.Uploads(), 3u);
}

TEST(UploadLeftoversTest, PartialFilesOfEarlierRunsIdleForADayAreRemovedAtStart) {
  UploadFixture f;
  const auto now = std::filesystem::file_time_type::clock::now();
  const std::string old = f.DeviceFolder("42") + "/.partial/" + std::string(32, 'A');
  const std::string young = f.DeviceFolder("43", "Tab") + "/.partial/" + std::string(32, 'B');
  const std::string photo = f.MonthFolder("42") + "/old.jpg";
  for (const std::string* p : {&old, &young, &photo}) testutil::WriteFile(*p, "bytes");
  std::filesystem::last_write_time(old, now - std::chrono::hours(24) - std::chrono::seconds(5));
  std::filesystem::last_write_time(young, now - std::chrono::hours(23));
  std::filesystem::last_write_time(photo, now - std::chrono::hours(100));
  f.Restart();
  EXPECT_FALSE(testutil::Exists(old));
  EXPECT_TRUE(testutil::Exists(young));
  EXPECT_TRUE(testutil::Exists(photo)) << "only partial files";
}

TEST(UploadLeftoversTest, DescriptorsStayFlatAfterThousandsOfAbandonedUploads) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  // Warm up: the catalogue's connections and the folders are there.
  ASSERT_EQ(f.Upload(auth, "warm.jpg", Content(100, 1), 100).Result, 16);
  const size_t baseline = OpenDescriptors();
  for (unsigned i = 0; i < 2000; ++i) {
    const std::string content = Content(1500 + i, 1000 + i);
    ASSERT_EQ(f.Announce(auth, "a" + std::to_string(i) + ".jpg", content).Result, 0);
    ASSERT_EQ(f.Chunk(auth, content, 0, 1).FOffset, 1);
  }
  EXPECT_EQ(f.Uploads(), 2000u);
  EXPECT_LE(OpenDescriptors(), baseline + 64 + 4);
}

}  // namespace
