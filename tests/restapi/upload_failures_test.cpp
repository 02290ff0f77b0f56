// Uploads when something fails: a write, the root path or label store, the
// catalogue save, the move into place (across file systems, into a
// read-only folder); a verified file gone before its retried save; new
// logins half way through; device label ids from upload marks that no
// longer hold; many uploads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "restapi/UploadFixture.h"
#include "support/LogCapture.h"
#include "support/MountNamespace.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;

// The trigger is named refuse whatever the table, so one DROP TRIGGER refuse undoes it, and two of
// them cannot stand at once. ABORT fails the INSERT and undoes that statement, while reads,
// updates and deletes on the table still work.
const char kNoInsert[] = "CREATE TRIGGER refuse BEFORE INSERT ON %s BEGIN SELECT RAISE(ABORT, 'refused'); END";

// The buffer must hold the template and the table name; snprintf would cut a longer statement
// short and leave broken SQL. The names passed here have at most 12 characters.
std::string Trigger(const char* table) {
  char buf[200];
  std::snprintf(buf, sizeof buf, kNoInsert, table);
  return buf;
}

// The partial file and the received count must agree after a failed write. If the bytes that did
// fit stayed in the file, resuming at the count would no longer continue at the file's end.
TEST(UploadFailuresTest, AFailedWriteKeepsTheCountAndCutsTheFileBack) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(30000, 1);
  ASSERT_EQ(f.Announce(auth, "w.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 10000).FOffset, 10000);
  // A file size limit stops the write part way, as a full disk does.
  Reply r;
  {
    // With 10000 bytes already stored, at most 5000 of the next 10000 fit under the limit. The
    // inner block ends the limit before the file is read back and the upload goes on.
    testutil::FileSizeLimit limit(15000);
    r = f.Chunk(auth, content, 10000, 10000);
  }
  EXPECT_EQ(r.Result, 17);
  // The offset in a refused reply is not the place to resume from; the announcement below gives
  // that, 10000.
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content.substr(0, 10000));
  EXPECT_EQ(f.Announce(auth, "w.jpg", content).FOffset, 10000);
  // Two more chunks of 10000 bring the count from 10000 to 30000, the full size, and the file
  // moves to its month folder.
  f.SendFrom(auth, content, 10000, 10000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/w.jpg"), content);
}

// The label and the root path are made to fail one after the other, because both triggers share
// one name. The two failures answer differently: 50 without a label, 17 without a root path.
TEST(UploadFailuresTest, RootPathOrLabelThatCannotBeStoredMakesNothing) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(100, 2);
  // Exec returns something true on failure, so ASSERT_FALSE here means that the trigger was
  // created.
  ASSERT_FALSE(f.fx.Exec(Trigger("FileLabel")));
  EXPECT_EQ(f.Announce(auth, "a.jpg", content).Result, 50);
  EXPECT_EQ(f.Device(auth).DeviceLabelId, 0);
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  ASSERT_FALSE(f.fx.Exec(Trigger("FileLoadPath")));
  EXPECT_EQ(f.Announce(auth, "a.jpg", content).Result, 17) << "files never go under root path 0";
  EXPECT_EQ(f.Device(auth).DeviceLabelId, 200000001) << "the next request tried the label again";
  // Neither refused announcement may leave a folder or an upload entry behind, since no root path
  // exists to catalogue a file under.
  EXPECT_FALSE(testutil::Exists(f.up));
  EXPECT_EQ(f.Uploads(), 0u);
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  ASSERT_EQ(f.Upload(auth, "a.jpg", content).Result, 16);
  // The root path refused before was stored once by the successful upload, with no second row from
  // the earlier attempt.
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM FileLoadPath"), 1);

  UploadFixture closed;
  // The login cannot be written to this catalogue, yet its code is accepted: the answer is 50, the
  // same as for the label that could not be stored above.
  datalayer::VelmoraDBTestPeer::MarkClosed(closed.db);
  const std::string auth2 = closed.Login("42", "Phone", 3);  // not stored, still valid
  EXPECT_EQ(closed.Announce(auth2, "a.jpg", content).Result, 50);
}

// Completion goes in the order verify, move into place, save the record. Blocking inserts into
// MediaFile fails just the last step, so the file is already at its target while the upload entry
// stays to carry the retry.
TEST(UploadFailuresTest, CatalogueSaveThatFailsKeepsTheVerifiedFileForTheNextChunk) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(5000, 3);
  ASSERT_EQ(f.Announce(auth, "c.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 3000).FOffset, 3000);
  ASSERT_FALSE(f.fx.Exec(Trigger("MediaFile")));
  Reply r = f.Chunk(auth, content, 3000, 2000);
  EXPECT_EQ(r.Result, 17);
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/c.jpg"), content) << "verified and in place";
  ASSERT_EQ(f.Uploads(), 1u);
  // The upload mark must not run ahead of the record; otherwise the phone would be told that this
  // file's date was already handled.
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM LastUploadFileTimestamp"), 0);
  EXPECT_EQ(f.Chunk(auth, content, 3000, 2000).Result, 17) << "no byte past the size";
  // All 5000 bytes are counted already, so this one byte at offset 0 adds no data. It merely
  // prompts another attempt at the save.
  EXPECT_EQ(f.Chunk(auth, content, 0, 1).Result, 17) << "the save is tried again and fails again";
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  r = f.Chunk(auth, content, 0, 1);
  EXPECT_EQ(r.Result, 16);
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.fx.QueryText("SELECT FilePath FROM MediaFile"), "/Phone(42)/2018-04/c.jpg");
  EXPECT_EQ(f.Uploads(), 0u);
}

// Here the step before the save fails. The bytes are complete but have no target, so they must
// stay in the partial file, and the entry must stay with them.
TEST(UploadFailuresTest, AMoveThatFailsKeepsThePartialFileForTheNextChunk) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(5000, 4);
  ASSERT_EQ(f.Announce(auth, "m.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 3000).FOffset, 3000);
  // A file where the month folder should be.
  std::filesystem::remove_all(f.MonthFolder("42"));
  // A regular file at the folder's path makes the move fail, as nothing can be created below it.
  testutil::WriteFile(f.MonthFolder("42"), "in the way");
  EXPECT_EQ(f.Chunk(auth, content, 3000, 2000).Result, 17);
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content);
  std::filesystem::remove(f.MonthFolder("42"));
  // The repeated first 100 bytes are not written again; they prompt the move, which now makes the
  // month folder anew.
  EXPECT_EQ(f.Chunk(auth, content, 0, 100).Result, 16);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/m.jpg"), content);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", content)));
}

// The rows of the catalogue, each as "<root folder><relative path>".
std::vector<std::string> RowPaths(UploadFixture& f) {
  std::vector<std::string> out;
  const int64_t n = f.Rows();
  for (int64_t i = 0; i < n; ++i) {
    // The two parts are joined with no separator added: a root ending in /up and the path
    // /Phone(42)/2018-04/IMG_0900.JPG give the full file name. Ordering by FileId keeps the
    // offsets steady from one query to the next.
    out.push_back(f.fx.QueryText("SELECT r.RFilePath||m.FilePath FROM MediaFile m JOIN FileLoadPath r "
                                 "ON r.FileLoadPathId=m.RootPathId ORDER BY m.FileId LIMIT 1 OFFSET " +
                                 std::to_string(i)));
  }
  return out;
}

// Counts the direct entries of a folder, files and subfolders alike, without descending. A folder
// that does not exist throws instead of giving 0.
size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

TEST(UploadFailuresTest, TheUploadFolderMovedToAnotherFileSystemAfterTheAnnouncement) {
  const bool ran = testutil::InPrivateMounts([] {
    UploadFixture f;
    const std::string auth = f.Login("42");
    const std::string content = Content(300000, 7);
    ASSERT_EQ(f.Announce(auth, "IMG_0900.JPG", content).Result, 0);
    const std::string other = f.media / "other";
    std::filesystem::create_directories(other);
    // A rename cannot cross file systems, so placing the file on this mount takes a copy followed
    // by removal of the partial file.
    ASSERT_TRUE(testutil::MountTmpfs(other, "16m")) << std::strerror(errno);
    f.conf.SetUploadPath(other + "/up");
    // The device's next announcement readies its month folder over there;
    // the partial file stays where the first announcement put it.
    ASSERT_EQ(f.Announce(auth, "IMG_0900.JPG", content).FOffset, 0);
    f.SendFrom(auth, content, 0, 100000);
    const std::string placed = other + "/up/Phone(42)/2018-04/IMG_0900.JPG";
    EXPECT_EQ(testutil::ReadFile(placed), content);
    EXPECT_EQ(Entries(other + "/up/Phone(42)/2018-04"), 1u) << "no temporary file beside it";
    EXPECT_FALSE(testutil::Exists(f.PartialOf("42", content)));
    EXPECT_EQ(RowPaths(f), std::vector<std::string>{placed});
    EXPECT_EQ(f.Uploads(), 0u);
    // A folder that is still a mount point cannot be removed, so the mount goes before the fixture
    // is destroyed at the end of the lambda.
    EXPECT_TRUE(testutil::Unmount(other));
  });
  if (!ran) GTEST_SKIP() << "no private mount namespace here";
}

TEST(UploadFailuresTest, AVerifiedUploadInAReadOnlyFolderIsPlacedOnceTheFolderIsWritable) {
  struct Case {
    const char* what;
    bool byChunk;
  } cases[] = {{"retried by an announcement", false}, {"retried by a chunk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool ran = testutil::InPrivateMounts([&] {
      UploadFixture f;
      const std::string auth = f.Login("42");
      const std::string content = Content(200000, c.byChunk ? 8 : 9);
      ASSERT_EQ(f.Announce(auth, "IMG_0901.JPG", content).Result, 0);
      // Only the month folder becomes read-only. The partial file lies outside it, so chunks are
      // still written and verified, and placing is the step that fails.
      ASSERT_TRUE(testutil::BindReadOnly(f.MonthFolder("42"))) << std::strerror(errno);
      ASSERT_EQ(f.Chunk(auth, content, 0, 150000).FOffset, 150000);
      Reply r = f.Chunk(auth, content, 150000, 50000);
      EXPECT_EQ(r.Result, 17) << "verified, not placed";
      EXPECT_EQ(r.FOffset, 0);
      EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content) << "the verified bytes stay";
      // While the folder stays read-only, every retry answers the truth.
      r = f.Announce(auth, "IMG_0901.JPG", content);
      EXPECT_EQ(r.Result, 17);
      EXPECT_EQ(r.FOffset, 0);
      EXPECT_EQ(f.Chunk(auth, content, 0, 1).Result, 17);
      EXPECT_EQ(f.Rows(), 0);
      // Removing the bind mount brings the writable folder beneath it back into view.
      ASSERT_TRUE(testutil::Unmount(f.MonthFolder("42")));
      if (c.byChunk) {
        // The success code depends on what prompted the retry: a chunk that completes the upload
        // answers 16, an announcement of content now on the server answers 15.
        EXPECT_EQ(f.Chunk(auth, content, 0, 1).Result, 16);
      } else {
        EXPECT_EQ(f.Announce(auth, "IMG_0901.JPG", content).Result, 15);
      }
      const std::string placed = f.MonthFolder("42") + "/IMG_0901.JPG";
      EXPECT_EQ(testutil::ReadFile(placed), content);
      EXPECT_EQ(RowPaths(f), std::vector<std::string>{placed});
      EXPECT_FALSE(testutil::Exists(f.PartialOf("42", content)));
      EXPECT_EQ(f.Uploads(), 0u);
      EXPECT_EQ(f.Announce(auth, "IMG_0901.JPG", content).Result, 15) << "catalogued";
    });
    if (!ran) GTEST_SKIP() << "no private mount namespace here";
  }
}

TEST(UploadFailuresTest, AnUnplacedUploadThatExpiresKeepsItsVerifiedBytesAndSaysWhere) {
  const bool ran = testutil::InPrivateMounts([] {
    UploadFixture f;
    int64_t now = 1000;
    // The clock counts milliseconds and reads now by reference, so adding to now moves the
    // service's time without waiting.
    f.link->uploadClock = [&now] { return now; };
    const std::string auth = f.Login("42");
    const std::string content = Content(5000, 10);
    ASSERT_EQ(f.Announce(auth, "IMG_0902.JPG", content).Result, 0);
    ASSERT_TRUE(testutil::BindReadOnly(f.MonthFolder("42"))) << std::strerror(errno);
    ASSERT_EQ(f.Chunk(auth, content, 0, 5000).Result, 17);
    // The last chunk came at 1000, so the clock now reads 86401000, exactly 24 hours later; the
    // upload must count as expired at that very age.
    now += std::chrono::milliseconds(std::chrono::hours(24)).count();
    testutil::LogCapture log;
    ASSERT_EQ(f.Announce(auth, "other.jpg", Content(10, 11)).Result, 0);
    // The one entry is other.jpg, whose announcement also cleared the expired upload; had that one
    // stayed, there would be two.
    EXPECT_EQ(f.Uploads(), 1u) << "it left the table";
    bool said = false;
    for (const std::string& m : log.Messages(vlog::Level::ERROR)) {
      said |= m.find("unplaced: its verified bytes stay at " + f.PartialOf("42", content)) != std::string::npos;
    }
    EXPECT_TRUE(said);
    EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content);
    EXPECT_TRUE(testutil::Unmount(f.MonthFolder("42")));
    // The next run's sweep keeps it too, however old.
    std::filesystem::last_write_time(f.PartialOf("42", content),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    f.Restart();
    EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content);
  });
  if (!ran) GTEST_SKIP() << "no private mount namespace here";
}

// A retried save must look at the placed file again and not rely on the earlier verification, or
// the catalogue would gain a record for missing or foreign bytes.
TEST(UploadFailuresTest, APlacedFileGoneBeforeItsRetriedSaveIsSentAgainNeverCataloguedMissing) {
  // The save failed, then the user deleted or changed the placed file, then
  // the catalogue works again.
  enum class Retry { kAnnouncement, kChunk, kExpiry };
  struct Case {
    const char* what;
    bool deleted;  // else replaced by other bytes of the same size
    Retry retry;
  } cases[] = {
      {"deleted, announced again", true, Retry::kAnnouncement},
      {"changed, announced again", false, Retry::kAnnouncement},
      {"deleted, a chunk", true, Retry::kChunk},
      {"changed, a chunk", false, Retry::kChunk},
      {"deleted, then it expires", true, Retry::kExpiry},
  };
  unsigned seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadFixture f;
    int64_t now = 1000;
    f.link->uploadClock = [&now] { return now; };
    const std::string auth = f.Login("42");
    const std::string content = Content(6000, ++seed);
    const std::string placed = f.MonthFolder("42") + "/IMG_0903.JPG";
    ASSERT_FALSE(f.fx.Exec(Trigger("MediaFile")));
    ASSERT_EQ(f.Announce(auth, "IMG_0903.JPG", content).Result, 0);
    ASSERT_EQ(f.Chunk(auth, content, 0, 6000).Result, 17);
    ASSERT_EQ(testutil::ReadFile(placed), content);
    if (c.deleted) {
      std::filesystem::remove(placed);
    } else {
      // The replacement also has 6000 bytes, so comparing sizes would not notice it; the content
      // has to be checked.
      testutil::WriteFile(placed, Content(6000, 99));
    }
    ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
    Reply r;
    switch (c.retry) {
      case Retry::kAnnouncement:
        r = f.Announce(auth, "IMG_0903.JPG", content);
        break;
      case Retry::kChunk:
        r = f.Chunk(auth, content, 0, 1);
        break;
      case Retry::kExpiry:
        now += std::chrono::milliseconds(std::chrono::hours(24)).count();
        r = f.Announce(auth, "other.jpg", Content(10, 12));
        EXPECT_EQ(f.Rows(), 0);
        EXPECT_EQ(f.Uploads(), 1u) << "dropped";
        // This continue belongs to the for loop, not the switch: an expired upload has no reply to
        // resend from, so the checks below are skipped.
        continue;
    }
    EXPECT_EQ(r.Result, 0) << "sent again";
    EXPECT_EQ(r.FOffset, 0);
    EXPECT_EQ(f.Rows(), 0);
    f.SendFrom(auth, content, 0, 4000);
    // A deleted file leaves its name free, so the new copy takes it. A changed file still occupies
    // the name, and the new copy becomes IMG_0903(2).JPG.
    const std::string stored = c.deleted ? placed : f.MonthFolder("42") + "/IMG_0903(2).JPG";
    EXPECT_EQ(testutil::ReadFile(stored), content);
    EXPECT_EQ(RowPaths(f), std::vector<std::string>{stored});
    if (!c.deleted) {
      EXPECT_EQ(testutil::ReadFile(placed), Content(6000, 99)) << "the user's file is left alone";
    }
  }
}

// The second login starts a fresh device entry without folder, root path or label id, while the
// uploads and their received bytes live on. An announcement fills that entry again.
TEST(UploadFailuresTest, ANewLoginHalfWayAnswers17UntilTheFileIsAnnouncedAgain) {
  UploadFixture f;
  const std::string first = f.Login("42");
  const std::string a = Content(4000, 5), b = Content(4000, 6);
  ASSERT_EQ(f.Announce(first, "a.jpg", a).Result, 0);
  ASSERT_EQ(f.Announce(first, "b.jpg", b).Result, 0);
  ASSERT_EQ(f.Chunk(first, b, 0, 2000).FOffset, 2000);
  const std::string second = f.Login("42");
  ASSERT_NE(second, first);
  // No month folder for the new entry: a first chunk is refused, nothing made.
  EXPECT_EQ(f.Chunk(second, a, 0, 2000).Result, 17);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", a)));
  // No root path and no label id: the completion is refused, the file kept.
  EXPECT_EQ(f.Chunk(second, b, 2000, 2000).Result, 17);
  EXPECT_EQ(f.Rows(), 0);
  // Announced again, both go on.
  EXPECT_EQ(f.Announce(second, "a.jpg", a).FOffset, 0);
  // The refused completion had already moved b.jpg to its target, so the announcement has just the
  // record left to make.
  EXPECT_EQ(f.Announce(second, "b.jpg", b).Result, 15) << "complete at its target: catalogued in place";
  f.SendFrom(second, a, 0, 2000);
  EXPECT_EQ(f.Rows(), 2);
  EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FileLabelId) FROM File2Label"), "200000001,200000001");
}

// A label id remembered in an upload mark counts only if the label exists and carries the device's
// own UUID. The name does not matter: device 44 keeps its label although it is now called Tablet.
TEST(UploadFailuresTest, LabelIdOfTheUploadMarkIsCheckedOncePerDeviceEntry) {
  UploadFixture f;
  f.fx.AddLabel(200000003, 200000000, 16, "Phone", "someone-else");
  f.fx.AddLabel(200000004, 200000000, 16, "Tablet", "44");
  ASSERT_FALSE(f.db.Refesh());
  ASSERT_FALSE(f.db.UpdateLastUploadFileTimestamp({.FileLableId = 200000009, .ClientUUID = "42",
                                                   .AlbumName = "42", .LastFileTimestamp = "",
                                                   .UploadTimestamp = ""}));  // no such label
  ASSERT_FALSE(f.db.UpdateLastUploadFileTimestamp({.FileLableId = 200000003, .ClientUUID = "43",
                                                   .AlbumName = "43", .LastFileTimestamp = "",
                                                   .UploadTimestamp = ""}));  // another device's
  ASSERT_FALSE(f.db.UpdateLastUploadFileTimestamp({.FileLableId = 200000004, .ClientUUID = "44",
                                                   .AlbumName = "44", .LastFileTimestamp = "",
                                                   .UploadTimestamp = ""}));  // its own, renamed since
  // The order of the cases matters. The highest existing label is 200000004, so device 42 gets
  // 200000005 and device 43 the next one; the id 200000009 in the stale mark does not affect the
  // numbering.
  struct Case {
    const char* uuid;
    int64_t label;
  } cases[] = {{"42", 200000005}, {"43", 200000006}, {"44", 200000004}};
  unsigned seed = 10;
  for (const Case& c : cases) {
    const std::string auth = f.Login(c.uuid, "Phone");
    const std::string content = Content(100, ++seed);
    ASSERT_EQ(f.Upload(auth, "x.jpg", content).Result, 16) << c.uuid;
    EXPECT_EQ(f.fx.QueryInt("SELECT l.FileLabelId FROM File2Label l JOIN MediaFile m ON m.FileId=l.FileId "
                            "WHERE m.FileMD5=?",
                            {util::GetStrMD5(content, true)}),
              c.label)
        << c.uuid;
    // The upload also corrects the mark, for device 42 from 200000009 to 200000005.
    EXPECT_EQ(f.fx.QueryInt("SELECT FileLableId FROM LastUploadFileTimestamp WHERE ClientUUID=?", {c.uuid}), c.label);
  }
  // Two labels were set up and two created, for devices 42 and 43.
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM FileLabel WHERE LabelType=16"), 4);
}

TEST(UploadFailuresTest, MoreUploadsAtOnceThanOpenFiles) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  std::vector<std::string> files;
  for (unsigned i = 0; i < 70; ++i) {
    // Size and seed both vary with i, so the 70 contents have different MD5s and open separate
    // uploads.
    files.push_back(Content(2000 + i, 100 + i));
    ASSERT_EQ(f.Announce(auth, "f" + std::to_string(i) + ".jpg", files.back()).Result, 0);
  }
  for (const std::string& c : files) {
    ASSERT_EQ(f.Chunk(auth, c, 0, 1000).FOffset, 1000);
    EXPECT_LE(f.OpenPartialFiles(), 64u);
  }
  // Files stay open between chunks up to the limit of 64, so 6 of the 70 unfinished uploads have
  // theirs closed.
  EXPECT_EQ(f.OpenPartialFiles(), 64u);
  // Uploads whose file was closed must reopen it and continue at byte 1000; the comparison at the
  // end would show bytes written at a wrong offset.
  for (const std::string& c : files) ASSERT_EQ(f.Chunk(auth, c, 1000, static_cast<int64_t>(c.size()) - 1000).Result, 16);
  EXPECT_EQ(f.Rows(), 70);
  EXPECT_EQ(f.OpenPartialFiles(), 0u);
  for (unsigned i = 0; i < 70; ++i) {
    EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/f" + std::to_string(i) + ".jpg"), files[i]);
  }
}

}  // namespace
