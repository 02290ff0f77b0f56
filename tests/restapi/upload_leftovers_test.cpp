// Uploads that leave nothing behind: a failed catalogue save retried by the
// next announcement, a root that stays the one of the first chunk when the
// settings change, idle entries that expire, a table that stays within its
// cap, partial files of earlier runs removed at start and hourly (those the
// service made, and only those), and descriptors that stay flat however many
// uploads are abandoned.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "support/LogCapture.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;

// While this trigger exists, each insert into MediaFile aborts, so an upload can be verified and
// placed but not catalogued. Dropping it lets saves succeed again.
const char kNoMediaFile[] =
    "CREATE TRIGGER refuse BEFORE INSERT ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused'); END";

// An upload fixture whose upload clock the test moves.
struct ClockedFixture : UploadFixture {
  // Milliseconds, moved only by `Advance`, so idle times in these tests are exact. The clock's
  // lambda captures `this`, so the fixture must stay where it was built.
  int64_t now = 1000;
  ClockedFixture() { Clock(); }
  void Clock() {
    link->uploadClock = [this] { return now; };
    restapi::ClientInfosHold hold(*link);
    // Without this the hourly interval would be measured between two unrelated clocks, the one
    // used at start and this one.
    link->lastSweep = now;  // the start's sweep, on this clock
  }
  void Advance(std::chrono::milliseconds by) { now += by.count(); }
};

// Reads the process's own descriptor table from Linux's /proc. The entries "." and ".." are
// skipped by their leading dot.
size_t OpenDescriptors() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n - 1;  // the listing's own
}

// The last chunk answers 17 when the save fails, but the entry stays in the table with its placed
// file. The next announcement of the same content tries the save again and answers 15, with no
// byte sent twice.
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
    // A new seed gives each case its own content and so its own digest.
    const std::string content = Content(6000, ++seed);
    if (c.nameTaken) testutil::WriteFile(f.MonthFolder("42") + "/IMG_0700.JPG", "another photo");
    // `Exec` returns an error value, so false means that the statement ran.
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
    // 15 is the answer for content that is already catalogued; an upload finished by its last
    // chunk answers 16 instead.
    EXPECT_EQ(r.Result, 15);
    EXPECT_EQ(r.FOffset, 0);
    EXPECT_EQ(f.Uploads(), 0u);
    // The stored path is relative to the upload root and starts with a slash. In the second case
    // it must carry the number, or the row would name the other photo.
    EXPECT_EQ(f.fx.QueryText("SELECT FilePath FROM MediaFile"), std::string("/Phone(42)/2018-04/") + c.stored);
    // 1523000000000 milliseconds after 1970 falls on 6 April 2018 UTC, which agrees with the
    // 2018-04 folder.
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
    // The roots expected in the end. A change after the first chunk comes too late, so "up" and
    // "thumbs" hold; a change before it takes effect, although the upload was announced under the
    // old roots.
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
    // Changing the settings is not enough by itself: the second announcement makes the device take
    // up the new folders. An ASSERT in here leaves only the lambda, not the test.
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
    // The join shows the root and the relative paths apart, so a row that pairs the new root with
    // a file under the old one would be seen.
    EXPECT_EQ(f.fx.QueryText("SELECT r.RFilePath||'|'||m.FilePath||'|'||m.ThumbnailPath FROM MediaFile m "
                             "JOIN FileLoadPath r ON r.FileLoadPathId=m.RootPathId WHERE m.FileMD5=?",
                             {md5}),
              f.media / c.up + "|/Phone(42)/2018-04/IMG_0800.JPG|/Phone(42)/2018-04/" + md5 + ".png");
    datalayer::FileInfo rec;
    bool found = false;
    // The return value is an error and `found` the answer, so both are checked before `rec` is
    // used.
    ASSERT_FALSE(f.db.IsFileInfoExist(md5, &rec, &found));
    ASSERT_TRUE(found);
    // The record holds full paths, put together from root and relative part. Reading the file
    // through it proves that the two belong together.
    EXPECT_EQ(testutil::ReadFile(rec.FilePath), content) << "the row names the file";
    EXPECT_EQ(rec.ThumbnailPath, f.media / c.thumbs + "/Phone(42)/2018-04/" + md5 + ".png");
  }
}

// A plain text comparison would take ".../thumbs2/Phone(42)" to lie below ".../thumbs" and cut it
// to "2/Phone(42)". The comparison must stop at a path separator.
TEST(UploadLeftoversTest, AThumbnailRootThatExtendsTheNewOneIsNotBelowIt) {
  // Announced while the thumbnail root was ".../thumbs2"; the first chunk
  // comes under ".../thumbs", a prefix of the old text but another folder.
  UploadFixture f;
  f.conf.SetThumbRootPath(f.media / "thumbs2");
  const std::string auth = f.Login("42");
  const std::string content = Content(4000, 30);
  ASSERT_EQ(f.Announce(auth, "IMG_0810.JPG", content).Result, 0);
  f.conf.SetThumbRootPath(f.media / "thumbs");
  // This announcement registers the shorter root for the device before the first chunk of
  // IMG_0810.JPG fixes the paths.
  ASSERT_EQ(f.Announce(auth, "other.jpg", Content(100, 98)).Result, 0);
  f.SendFrom(auth, content, 0, 4000);
  const std::string md5 = util::GetStrMD5(content, true);
  datalayer::FileInfo rec;
  bool found = false;
  ASSERT_FALSE(f.db.IsFileInfoExist(md5, &rec, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(rec.ThumbnailPath, f.media / "thumbs/Phone(42)/2018-04/" + md5 + ".png");
  EXPECT_EQ(f.fx.QueryText("SELECT ThumbnailPath FROM MediaFile WHERE FileMD5=?", {md5}),
            "/Phone(42)/2018-04/" + md5 + ".png");
}

// Expiry happens during announcements, so c.jpg is announced to set it off. It sends no chunk and
// therefore has an entry but no partial file.
TEST(UploadLeftoversTest, IdleEntriesExpireWithTheirPartialFiles) {
  ClockedFixture f;
  const std::string auth = f.Login("42");
  const std::string a = Content(3000, 1), b = Content(3000, 2), c = Content(3000, 3);
  ASSERT_EQ(f.Announce(auth, "a.jpg", a).Result, 0);
  ASSERT_EQ(f.Chunk(auth, a, 0, 1).FOffset, 1);
  ASSERT_EQ(f.Announce(auth, "b.jpg", b).Result, 0);
  ASSERT_EQ(f.Chunk(auth, b, 0, 1).FOffset, 1);
  // a and b were last used at 1000. Now a has been idle for 86,399,999 ms, one short of the day,
  // while the next chunk restarts the count for b.
  f.Advance(std::chrono::hours(24) - std::chrono::milliseconds(1));
  ASSERT_EQ(f.Chunk(auth, b, 1, 1).FOffset, 2) << "a request keeps its entry";
  ASSERT_EQ(f.Announce(auth, "c.jpg", c).Result, 0);
  EXPECT_EQ(f.Uploads(), 3u) << "a is idle just under the limit";
  // The idle time of a reaches exactly 86,400,000 ms, so the limit itself already counts as
  // expired.
  f.Advance(std::chrono::milliseconds(1));
  ASSERT_EQ(f.Announce(auth, "c.jpg", c).Result, 0);
  EXPECT_EQ(f.Uploads(), 2u);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", a)));
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", b)), b.substr(0, 2));
  // The open file is that of b. The one of a must be closed as well as deleted, or its descriptor
  // would leak.
  EXPECT_EQ(f.OpenPartialFiles(), 1u);
  Reply r = f.Announce(auth, "a.jpg", a);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, 0) << "a starts again";
  // b goes on from its two bytes, so the expiry of a did not disturb it.
  f.SendFrom(auth, b, 2, 1000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/b.jpg"), b);
}

// An expiring entry whose file is already placed gets one more attempt at the save. If that fails
// too, the entry goes but the verified file is kept, and an error names its path, since nothing in
// the table points to it any more.
TEST(UploadLeftoversTest, ExpiryCataloguesAPlacedFileOrLeavesItWhereItIsAndSaysSo) {
  ClockedFixture f;
  const std::string auth = f.Login("42");
  const std::string a = Content(3000, 4), b = Content(3000, 5);
  ASSERT_FALSE(f.fx.Exec(kNoMediaFile));
  for (const std::string* c : {&a, &b}) {
    ASSERT_EQ(f.Announce(auth, c == &a ? "a.jpg" : "b.jpg", *c).Result, 0);
    // The whole content comes in one chunk and is placed; 17 comes from the refused insert.
    ASSERT_EQ(f.Chunk(auth, *c, 0, 3000).Result, 17);
  }
  ASSERT_EQ(f.Uploads(), 2u);
  f.Advance(std::chrono::hours(24));
  {
    // The capture must be in place before the announcement, which is what expires the two entries
    // and logs.
    testutil::LogCapture log;
    ASSERT_EQ(f.Announce(auth, "c.jpg", Content(10, 6)).Result, 0);
    bool said = false;
    for (const std::string& m : log.Messages(vlog::Level::ERROR)) {
      said |= m.find("uncatalogued: its verified file stays at " + f.MonthFolder("42") + "/a.jpg") != std::string::npos;
    }
    EXPECT_TRUE(said);
  }
  // The one left is c.jpg, announced just now.
  EXPECT_EQ(f.Uploads(), 1u) << "both left the table";
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/a.jpg"), a) << "the file stays where it is";

  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  const std::string d = Content(3000, 7);
  ASSERT_FALSE(f.fx.Exec(kNoMediaFile));
  ASSERT_EQ(f.Announce(auth, "d.jpg", d).Result, 0);
  ASSERT_EQ(f.Chunk(auth, d, 0, 3000).Result, 17);
  // The trigger goes before the clock moves, so that the save made at expiry can succeed.
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  f.Advance(std::chrono::hours(25));
  ASSERT_EQ(f.Announce(auth, "c.jpg", Content(10, 6)).Result, 0);
  // Only d appears: a and b had left the table while the insert was refused, and nothing
  // catalogues them afterwards.
  EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FilePath) FROM MediaFile"), "/Phone(42)/2018-04/d.jpg")
      << "catalogued as it left";
  EXPECT_EQ(f.Uploads(), 1u);
}

// A full table makes room by dropping the entry with the oldest last use, together with its
// partial file. Chunks count as use, so the order of announcement does not decide.
TEST(UploadLeftoversTest, TheEntryIdleLongestGoesWhenTheTableIsFull) {
  ClockedFixture f;
  f.link->uploadLimits.maxEntries = 3;
  const std::string auth = f.Login("42");
  std::vector<std::string> files;
  for (unsigned i = 0; i < 3; ++i) {
    files.push_back(Content(2000, 30 + i));
    ASSERT_EQ(f.Announce(auth, "f" + std::to_string(i) + ".jpg", files[i]).Result, 0);
    ASSERT_EQ(f.Chunk(auth, files[i], 0, 10).FOffset, 10);
    // The steps keep the times of last use apart: f0 at 1000, f1 at 2000, f2 at 3000. Equal times
    // would leave it open which entry goes.
    f.Advance(std::chrono::seconds(1));
  }
  // f0 moves to 4000, which leaves f1 at 2000 as the oldest and f2 at 3000 as the next.
  ASSERT_EQ(f.Chunk(auth, files[0], 10, 10).FOffset, 20);  // f1 is now idle longest
  const std::string extra = Content(2000, 40);
  ASSERT_EQ(f.Announce(auth, "f3.jpg", extra).Result, 0);
  EXPECT_EQ(f.Uploads(), 3u);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", files[1])));
  // This announcement needs a place of its own, so it pushes out f2 in turn.
  EXPECT_EQ(f.Announce(auth, "f1.jpg", files[1]).FOffset, 0) << "f1 starts again, f2 goes";
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", files[2])));
  // f0 still has its 20 bytes, so it was in the table through both removals.
  EXPECT_EQ(f.Announce(auth, "f0.jpg", files[0]).FOffset, 20);
  EXPECT_EQ(f.Uploads(), 3u);
}

// These files belong to no entry in the table, so their modification time alone tells how long
// they have been idle.
TEST(UploadLeftoversTest, PartialFilesOfEarlierRunsIdleForADayAreRemovedAtStart) {
  UploadFixture f;
  const auto now = std::filesystem::file_time_type::clock::now();
  const std::string old = f.DeviceFolder("42") + "/.partial/" + std::string(32, 'A');
  const std::string young = f.DeviceFolder("43", "Tab") + "/.partial/" + std::string(32, 'B');
  const std::string photo = f.MonthFolder("42") + "/old.jpg";
  for (const std::string* p : {&old, &young, &photo}) testutil::WriteFile(*p, "bytes");
  // The extra five seconds keep the file clearly past the day, while 23 hours stays clearly short
  // of it.
  std::filesystem::last_write_time(old, now - std::chrono::hours(24) - std::chrono::seconds(5));
  std::filesystem::last_write_time(young, now - std::chrono::hours(23));
  // Much older than the limit, so only its place outside .partial can save it.
  std::filesystem::last_write_time(photo, now - std::chrono::hours(100));
  f.Restart();
  EXPECT_FALSE(testutil::Exists(old));
  EXPECT_TRUE(testutil::Exists(young));
  EXPECT_TRUE(testutil::Exists(photo)) << "only partial files";
}

// Sets the file's (or, with `link`, the link's own) modification time `age` ago.
void Age(const std::string& path, std::chrono::seconds age, bool link = false) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0), 0) << path;
}

// The sweep may remove a file only when everything fits: a folder of the form name(uuid), a real
// .partial directly in it, a regular file named by 32 upper-case hexadecimal digits, and a day
// without change. Each kept row breaks one of these, except the complete upload.
TEST(UploadLeftoversTest, TheSweepRemovesOnlyStalePartialFilesItMadeAndKeepsVerifiedOnes) {
  using std::chrono::hours;
  UploadFixture f;
  const std::string up = f.up;
  const std::string photos = f.media / "photos";  // the user's own folder
  const std::string hex = std::string(32, 'A');
  const std::string complete = Content(700, 5);
  // The file bears the digest of its own content, which marks it as fully received. The half
  // photo's name does not match its bytes, so that one may go.
  const std::string completeName = util::GetStrMD5(complete, true);
  struct Case {
    const char* what;
    std::string path;
    std::string content;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a stale partial file", up + "/Phone(42)/.partial/" + hex, "half a photo", true},
      {"a stale one of a device with an empty name", up + "/(7)/.partial/" + std::string(32, 'B'), "x", true},
      {"a complete, verified upload", up + "/Phone(42)/.partial/" + completeName, complete, false},
      {"a name the service does not make", up + "/Phone(42)/.partial/notes.txt", "notes", false},
      {"hexadecimal with an extension", up + "/Phone(42)/.partial/" + hex + ".jpg", "photo", false},
      {"lower-case hexadecimal", up + "/Phone(42)/.partial/" + std::string(32, 'a'), "photo", false},
      {"a folder not of the device form", up + "/Holiday/.partial/" + hex, "photo", false},
      {"directly in the upload folder", up + "/" + hex, "photo", false},
      {"in a sub-folder of .partial", up + "/Phone(42)/.partial/x/" + hex, "photo", false},
      {"behind a linked .partial", photos + "/" + hex, "the user's photo", false},
      {"behind a linked device folder", photos + "/.partial/" + std::string(32, 'C'), "the user's photo", false},
      {"named by a linked partial file", photos + "/IMG_1.JPG", "the user's photo", false},
  };
  // All are aged past the limit, so no row is kept merely for being young.
  for (const Case& c : cases) {
    testutil::WriteFile(c.path, c.content);
    Age(c.path, hours(25));
  }
  std::filesystem::create_directories(up + "/Tab(43)");
  // The links are made after the files, which were written under their real paths in photos.
  // Followed through Tab(43) or Link(44), two of them would look just like stale partial files.
  std::filesystem::create_symlink(photos, up + "/Tab(43)/.partial");
  std::filesystem::create_symlink(photos, up + "/Link(44)");
  std::filesystem::create_symlink(photos + "/IMG_1.JPG", up + "/Phone(42)/.partial/" + std::string(32, 'D'));
  // The link's own time is set, so it is not spared for being new. Neither it nor the photo it
  // points to may be removed.
  Age(up + "/Phone(42)/.partial/" + std::string(32, 'D'), hours(25), true);
  std::filesystem::create_directories(up + "/Phone(42)/.partial/" + std::string(32, 'E'));

  // Set up before the restart, because the sweep at start writes the line counted below.
  testutil::LogCapture log;
  f.Restart();
  for (const Case& c : cases) {
    EXPECT_EQ(testutil::Exists(c.path), !c.removed) << c.what;
    if (!c.removed) { EXPECT_EQ(testutil::ReadFile(c.path), c.content) << c.what; }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(up + "/Phone(42)/.partial/" + std::string(32, 'D')));
  EXPECT_TRUE(std::filesystem::is_directory(up + "/Phone(42)/.partial/" + std::string(32, 'E')));
  auto verifiedLines = [&] {
    size_t n = 0;
    for (const std::string& m : log.Messages(vlog::Level::ERROR)) {
      n += m == "a verified upload that was not placed stays at " + up + "/Phone(42)/.partial/" + completeName;
    }
    return n;
  };
  EXPECT_EQ(verifiedLines(), 1u);
  // A second sweep in the same run finds the verified file again and must keep it without another
  // line, or the log would grow with each hourly sweep.
  f.link->RemoveStalePartialFiles();
  EXPECT_EQ(verifiedLines(), 1u) << "logged once";
  EXPECT_TRUE(testutil::Exists(up + "/Phone(42)/.partial/" + completeName));
}

// Two clocks are at work: the upload clock decides when a sweep is due, and the wall clock is
// compared with the files' modification times to decide what is stale.
TEST(UploadLeftoversTest, AnAnnouncementSweepsHourlySkippingUploadsInTheTable) {
  using std::chrono::hours;
  ClockedFixture f;
  const std::string auth = f.Login("42");
  const std::string inTable = Content(3000, 8);
  ASSERT_EQ(f.Announce(auth, "t.jpg", inTable).Result, 0);
  ASSERT_EQ(f.Chunk(auth, inTable, 0, 100).FOffset, 100);
  // Young at start, stale an hour later; and the open file of an upload in
  // the table, idle on disk for as long.
  const std::string leftover = f.DeviceFolder("42") + "/.partial/" + std::string(32, 'A');
  testutil::WriteFile(leftover, "bytes");
  // At 23.5 hours the file is too young, but the wall clock set below runs an hour ahead and makes
  // it 24.5 hours old. The upload in the table reaches 26 hours on disk, so only its entry
  // protects it.
  Age(leftover, hours(23) + std::chrono::minutes(30));
  Age(f.PartialOf("42", inTable), hours(25));
  f.link->wallClock = [] { return static_cast<int64_t>(std::time(nullptr)) + 3600; };

  f.Advance(hours(1) - std::chrono::milliseconds(1));
  ASSERT_EQ(f.Announce(auth, "other.jpg", Content(10, 9)).Result, 0);
  // The sweep does not run within the announcement's answer, so the test waits for it before
  // looking at the disk. Without the wait this check could pass merely because a sweep had not got
  // that far.
  f.link->WaitForSweep();
  EXPECT_TRUE(testutil::Exists(leftover)) << "not an hour since the start";
  // Exactly one hour since `lastSweep`, so the next announcement starts a sweep.
  f.Advance(std::chrono::milliseconds(1));
  ASSERT_EQ(f.Announce(auth, "other.jpg", Content(10, 9)).Result, 0);
  f.link->WaitForSweep();
  EXPECT_FALSE(testutil::Exists(leftover));
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", inTable)), inTable.substr(0, 100)) << "in the table";
  // Finishing the upload shows that its open file and its entry still agree after the sweep.
  f.SendFrom(auth, inTable, 100, 1000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/t.jpg"), inTable);
}

TEST(UploadLeftoversTest, DescriptorsStayFlatAfterThousandsOfAbandonedUploads) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  // Warm up: the catalogue's connections and the folders are there.
  ASSERT_EQ(f.Upload(auth, "warm.jpg", Content(100, 1), 100).Result, 16);
  const size_t baseline = OpenDescriptors();
  for (unsigned i = 0; i < 2000; ++i) {
    // Length and seed both change with `i`, so each upload has its own digest and entry and none
    // resumes an earlier one.
    const std::string content = Content(1500 + i, 1000 + i);
    ASSERT_EQ(f.Announce(auth, "a" + std::to_string(i) + ".jpg", content).Result, 0);
    // A single byte is enough to create the partial file, which an announcement alone does not do.
    ASSERT_EQ(f.Chunk(auth, content, 0, 1).FOffset, 1);
  }
  EXPECT_EQ(f.Uploads(), 2000u);
  // All 2000 entries are still in the table, so a descriptor held for each would go far past this
  // bound. Open partial files must therefore be limited apart from the number of entries.
  EXPECT_LE(OpenDescriptors(), baseline + 64 + 4);
}

}  // namespace
