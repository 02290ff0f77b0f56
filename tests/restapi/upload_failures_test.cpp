// Uploads when something fails: a write, the root path or label store, the
// catalogue save, the move into place; new logins half way through; device
// label ids from upload marks that no longer hold; many uploads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;

const char kNoInsert[] = "CREATE TRIGGER refuse BEFORE INSERT ON %s BEGIN SELECT RAISE(ABORT, 'refused'); END";

std::string Trigger(const char* table) {
  char buf[200];
  std::snprintf(buf, sizeof buf, kNoInsert, table);
  return buf;
}

TEST(UploadFailuresTest, AFailedWriteKeepsTheCountAndCutsTheFileBack) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(30000, 1);
  ASSERT_EQ(f.Announce(auth, "w.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 10000).FOffset, 10000);
  // A file size limit stops the write part way, as a full disk does.
  Reply r;
  {
    testutil::FileSizeLimit limit(15000);
    r = f.Chunk(auth, content, 10000, 10000);
  }
  EXPECT_EQ(r.Result, 17);
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content.substr(0, 10000));
  EXPECT_EQ(f.Announce(auth, "w.jpg", content).FOffset, 10000);
  f.SendFrom(auth, content, 10000, 10000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/w.jpg"), content);
}

TEST(UploadFailuresTest, RootPathOrLabelThatCannotBeStoredMakesNothing) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(100, 2);
  ASSERT_FALSE(f.fx.Exec(Trigger("FileLabel")));
  EXPECT_EQ(f.Announce(auth, "a.jpg", content).Result, 50);
  EXPECT_EQ(f.Device(auth).DeviceLabelId, 0);
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  ASSERT_FALSE(f.fx.Exec(Trigger("FileLoadPath")));
  EXPECT_EQ(f.Announce(auth, "a.jpg", content).Result, 17) << "files never go under root path 0";
  EXPECT_EQ(f.Device(auth).DeviceLabelId, 200000001) << "the next request tried the label again";
  EXPECT_FALSE(testutil::Exists(f.up));
  EXPECT_EQ(f.Uploads(), 0u);
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  ASSERT_EQ(f.Upload(auth, "a.jpg", content).Result, 16);
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM FileLoadPath"), 1);

  UploadFixture closed;
  datalayer::VelmoraDBTestPeer::MarkClosed(closed.db);
  const std::string auth2 = closed.Login("42", "Phone", 3);  // not stored, still valid
  EXPECT_EQ(closed.Announce(auth2, "a.jpg", content).Result, 50);
}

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
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM LastUploadFileTimestamp"), 0);
  EXPECT_EQ(f.Chunk(auth, content, 3000, 2000).Result, 17) << "no byte past the size";
  EXPECT_EQ(f.Chunk(auth, content, 0, 1).Result, 17) << "the save is tried again and fails again";
  ASSERT_FALSE(f.fx.Exec("DROP TRIGGER refuse"));
  r = f.Chunk(auth, content, 0, 1);
  EXPECT_EQ(r.Result, 16);
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.fx.QueryText("SELECT FilePath FROM MediaFile"), "/Phone(42)/2018-04/c.jpg");
  EXPECT_EQ(f.Uploads(), 0u);
}

TEST(UploadFailuresTest, AMoveThatFailsKeepsThePartialFileForTheNextChunk) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(5000, 4);
  ASSERT_EQ(f.Announce(auth, "m.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 3000).FOffset, 3000);
  // A file where the month folder should be.
  std::filesystem::remove_all(f.MonthFolder("42"));
  testutil::WriteFile(f.MonthFolder("42"), "in the way");
  EXPECT_EQ(f.Chunk(auth, content, 3000, 2000).Result, 17);
  EXPECT_EQ(testutil::ReadFile(f.PartialOf("42", content)), content);
  std::filesystem::remove(f.MonthFolder("42"));
  EXPECT_EQ(f.Chunk(auth, content, 0, 100).Result, 16);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/m.jpg"), content);
  EXPECT_FALSE(testutil::Exists(f.PartialOf("42", content)));
}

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
  EXPECT_EQ(f.Announce(second, "b.jpg", b).Result, 15) << "complete at its target: catalogued in place";
  f.SendFrom(second, a, 0, 2000);
  EXPECT_EQ(f.Rows(), 2);
  EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FileLabelId) FROM File2Label"), "200000001,200000001");
}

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
    EXPECT_EQ(f.fx.QueryInt("SELECT FileLableId FROM LastUploadFileTimestamp WHERE ClientUUID=?", {c.uuid}), c.label);
  }
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM FileLabel WHERE LabelType=16"), 4);
}

TEST(UploadFailuresTest, MoreUploadsAtOnceThanOpenFiles) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  std::vector<std::string> files;
  for (unsigned i = 0; i < 70; ++i) {
    files.push_back(Content(2000 + i, 100 + i));
    ASSERT_EQ(f.Announce(auth, "f" + std::to_string(i) + ".jpg", files.back()).Result, 0);
  }
  for (const std::string& c : files) {
    ASSERT_EQ(f.Chunk(auth, c, 0, 1000).FOffset, 1000);
    EXPECT_LE(f.OpenPartialFiles(), 64u);
  }
  EXPECT_EQ(f.OpenPartialFiles(), 64u);
  for (const std::string& c : files) ASSERT_EQ(f.Chunk(auth, c, 1000, static_cast<int64_t>(c.size()) - 1000).Result, 16);
  EXPECT_EQ(f.Rows(), 70);
  EXPECT_EQ(f.OpenPartialFiles(), 0u);
  for (unsigned i = 0; i < 70; ++i) {
    EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/f" + std::to_string(i) + ".jpg"), files[i]);
  }
}

}  // namespace
