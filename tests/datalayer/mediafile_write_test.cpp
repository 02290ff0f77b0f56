// Adding and changing media files: the rows an insert writes and their
// values, an insert that fails at any step, the digest updates, and the
// recycle-bin state.
#include <gtest/gtest.h>

#include <regex>

#include "datalayer/database.h"
#include "media_test_util.h"

namespace {

using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

// A fresh catalogue opened by one VelmoraDB, with a single canned insert. The fixture is declared
// before the database, so it is built first and destroyed last, and its path is valid for as long
// as db lives.
struct WriteCatalogue {
  CatalogueFixture fx;
  VelmoraDB db;
  explicit WriteCatalogue(int detailOffset = 3) {
    // Moves the detail ids ahead of the file ids before any test inserts. Without the offset, the
    // first file and its detail could both get the same id, and a link with the two swapped would
    // look right.
    mediatest::OffsetDetailIds(fx, detailOffset);
    EXPECT_FALSE(db.Init(fx.path()));
  }
  // An insert with a distinct value in every argument.
  Error Insert(int64_t label, const std::string& md5, int64_t* id) {
    // Only the label and the digest vary between calls. The size, 6000000001, is above the 32-bit
    // limit of 4294967295, so a narrowed value would show when the row is read back.
    return db.InsertFileInfo({.LabelId = label,
                              .FileTypeId = 113,
                              .RootPathId = 7,
                              .FilePath = "/2020/v.mp4",
                              .ThumbnailPath = "/2020/V.png",
                              .FileName = "v.mp4",
                              .FileSource = datalayer::FileSource::kPhone,
                              .CreateTime = "2020-06-01 12:00:00",
                              .ModifyTime = "2020-06-02 13:00:00",
                              .FileSize = 6000000001LL,
                              .IsInvalid = 5,
                              .Lat = 31123456,
                              .Long = -121654321,
                              .FileMD5 = md5},
                             id);
  }
};

// Follows one insert through the four tables it writes: the media row, an empty detail, the link
// between them, and the label link.
TEST(MediaFileWriteTest, InsertWritesTheFileItsEmptyDetailAndItsLinks) {
  WriteCatalogue cat;
  int64_t id = 0;
  ASSERT_FALSE(cat.Insert(200000001, "AAAA0000000000000000000000000001", &id));
  ASSERT_GT(id, 0);
  auto& fx = cat.fx;
  // The columns are compared as one string, in which a single NULL would turn the whole result
  // into NULL, so this also shows that none of them is NULL. FileState and CrtlLevel are not
  // passed by Insert and come out as 0. The two bars at the end stand before an empty Sketch and
  // an empty FileDetail.
  EXPECT_EQ(fx.QueryText("SELECT FileTypeId||'|'||RootPathId||'|'||FileName||'|'||FileSource||'|'||"
                         "CreateTime||'|'||ModifyTime||'|'||FileState||'|'||FileSize||'|'||"
                         "FileMD5||'|'||FilePath||'|'||Isinvalid||'|'||Lat||'|'||Long||'|'||"
                         "CrtlLevel||'|'||ThumbnailPath||'|'||Sketch||'|'||FileDetail "
                         "FROM MediaFile WHERE FileId=?",
                         {id}),
            "113|7|v.mp4|1|2020-06-01 12:00:00|2020-06-02 13:00:00|0|6000000001|"
            "AAAA0000000000000000000000000001|/2020/v.mp4|5|31123456|-121654321|0|/2020/V.png||");
  // Insert passes no import time, so only its shape can be checked, not its value.
  EXPECT_TRUE(std::regex_match(fx.QueryText("SELECT ImportTime FROM MediaFile WHERE FileId=?", {id}),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // The record holds relative paths: no root folder text reaches a column.
  EXPECT_EQ(fx.Dump().find("/ignored/root"), std::string::npos);

  int64_t detail = fx.QueryInt("SELECT FileDetailId FROM FileDetail WHERE FileId=?", {id});
  // The link checks below rely on this: with equal ids they could not tell the file column from
  // the detail column.
  ASSERT_NE(detail, id);
  EXPECT_EQ(fx.QueryText("SELECT Title||'|'||Sketch||'|'||FileDetail FROM FileDetail WHERE "
                         "FileDetailId=?",
                         {detail}),
            "||");
  // The detail's times are 14 digits in a row, unlike the dashed form MediaFile holds. Code that
  // compares or copies times between the two tables has to convert them.
  for (const char* col : {"CreateTime", "ModifyTime"}) {
    std::string t = fx.QueryText(std::string("SELECT ") + col + " FROM FileDetail WHERE FileDetailId=?",
                                 {detail});
    EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d{14})"))) << col << "=" << t;
  }
  // group_concat puts all matching rows into one text, so a second link would lengthen it and fail
  // the comparison. The bound on FileId keeps rows with high file ids out of the result.
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileId||'/'||FileDetailId) FROM File2FileDetail WHERE "
                         "FileId<900000"),
            std::to_string(id) + "/" + std::to_string(detail));
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileLabelId||'/'||FileId||'/'||FileDetailId) FROM "
                         "File2Label"),
            "200000001/" + std::to_string(id) + "/" + std::to_string(detail));
}

// Label 0 is linked like any other label; -1 alone means no label. Three inserts therefore give
// three media rows and three detail links, but one label link.
TEST(MediaFileWriteTest, OnlyLabelMinusOneLinksNoLabel) {
  WriteCatalogue cat;
  int64_t id1 = 0, id2 = 0;
  ASSERT_FALSE(cat.Insert(-1, "AAAA0000000000000000000000000001", &id1));
  ASSERT_FALSE(cat.Insert(0, "AAAA0000000000000000000000000002", &id2));
  // A digest already catalogued is inserted again: the caller checks first.
  int64_t id3 = 0;
  ASSERT_FALSE(cat.Insert(-1, "AAAA0000000000000000000000000002", &id3));
  EXPECT_EQ(cat.fx.QueryInt("SELECT COUNT(*) FROM MediaFile"), 3);
  EXPECT_EQ(cat.fx.QueryInt("SELECT COUNT(*) FROM File2FileDetail WHERE FileId<900000"), 3);
  // Read without a filter, so it also shows that the two files inserted with -1 have no link.
  EXPECT_EQ(cat.fx.QueryText("SELECT group_concat(FileLabelId||'/'||FileId) FROM File2Label"),
            "0/" + std::to_string(id2));
}

// Runs twelve cases, four tables by three ways of refusing, and expects the whole insert to be
// undone each time. The label must not be -1 here, or the File2Label trigger would never fire.
TEST(MediaFileWriteTest, InsertFailingAtAnyStepLeavesNoRow) {
  WriteCatalogue cat;
  const auto before = mediatest::Snapshot(cat.fx);
  // Each table refuses its insert; RAISE(ROLLBACK) makes the engine end the
  // transaction itself, so nothing may run after it.
  for (const char* table : {"MediaFile", "FileDetail", "File2FileDetail", "File2Label"}) {
    // ABORT and FAIL leave the transaction open, so the insert has to roll it back itself; after
    // ROLLBACK there is none left to end.
    for (const char* action : {"ABORT", "ROLLBACK", "FAIL"}) {
      SCOPED_TRACE(std::string(table) + " " + action);
      ASSERT_FALSE(cat.fx.Exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table +
                               " BEGIN SELECT RAISE(" + action + ", 'refused by test'); END"));
      // Starts at a value no failed call should leave, so the 0 expected below shows that the call
      // cleared it.
      int64_t id = 99;
      Error err = cat.Insert(200000001, "AAAA0000000000000000000000000001", &id);
      EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
      EXPECT_EQ(id, 0);
      EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
      ASSERT_FALSE(cat.fx.Exec("DROP TRIGGER refuse"));
    }
  }
  // The same insert now succeeds on the same database object, so the failures left no open
  // transaction behind to block it.
  int64_t id = 0;
  EXPECT_FALSE(cat.Insert(200000001, "AAAA0000000000000000000000000001", &id));
}

// Two files share a digest and a third has its own. Both updates must reach the pair and leave the
// third row as it was.
TEST(MediaFileWriteTest, UpdatesChangeTheRowsOfTheirDigestOnly) {
  WriteCatalogue cat;
  auto& fx = cat.fx;
  const std::string twice = "BBBB0000000000000000000000000002";
  mediatest::SeedFile s1, s2, other;
  s1.n = 1, s1.md5 = twice, s1.state = 2;
  s2.n = 2, s2.md5 = twice;
  other.n = 3;
  int64_t id1 = mediatest::InsertMedia(fx, s1);
  mediatest::InsertMedia(fx, s2);
  int64_t idOther = mediatest::InsertMedia(fx, other);
  const std::string otherRow =
      fx.QueryText("SELECT group_concat(FileName||CreateTime||ModifyTime||FilePath||FileState) "
                   "FROM MediaFile WHERE FileId=?",
                   {idOther});

  ASSERT_FALSE(cat.db.UpdateFileInfo({.RootPathId = 9,
                                      .FilePath = "/new/x.jpg",
                                      .ThumbnailPath = "/new/X.png",
                                      .FileName = "x.jpg",
                                      .ModifyTime = "2024-01-01 00:00:00",
                                      .FileMD5 = twice}));
  // Each row starts with state 1 and root 9, read together as "19". The first file was seeded with
  // state 2, so the update also sets the state. CreateTime and FileSize keep their seeded values,
  // the sizes ending in 1 and 2.
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileState||RootPathId||FileName||ModifyTime||FilePath||"
                         "ThumbnailPath||CreateTime||FileSize, ',') FROM MediaFile WHERE FileMD5=?",
                         {twice}),
            "19x.jpg2024-01-01 00:00:00/new/x.jpg/new/X.png2021-03-04 05:06:075000000001,"
            "19x.jpg2024-01-01 00:00:00/new/x.jpg/new/X.png2021-03-04 05:06:075000000002");

  // The creation time is stored as given; the digest must match exactly.
  ASSERT_FALSE(cat.db.UpdateFileInfoCreateTime("not a date", twice));
  // Differs from the stored digest only in the case of its first letter. If case were ignored,
  // "ignored" would replace the creation time checked next.
  std::string lower = twice;
  lower[0] = 'b';
  ASSERT_FALSE(cat.db.UpdateFileInfoCreateTime("ignored", lower));
  EXPECT_EQ(fx.QueryText("SELECT group_concat(CreateTime) FROM MediaFile WHERE FileMD5=?", {twice}),
            "not a date,not a date");
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileName||CreateTime||ModifyTime||FilePath||FileState) "
                         "FROM MediaFile WHERE FileId=?",
                         {idOther}),
            otherRow);
  // A digest without rows changes nothing and is no error.
  EXPECT_FALSE(cat.db.UpdateFileInfo(mediatest::EmptyMove("NONE")));
  EXPECT_EQ(fx.QueryInt("SELECT FileState FROM MediaFile WHERE FileId=?", {id1}), 1);
}

// The third argument is the state that gets stored. The row starts at 0, so after 2, 1 and 0 the
// snapshot must equal the first one, which also shows that the 12345 passed as second argument
// left no trace.
TEST(MediaFileWriteTest, RecycleAndRestoreChangeOnlyFileState) {
  WriteCatalogue cat;
  int64_t id = 0;
  ASSERT_FALSE(cat.Insert(200000001, "AAAA0000000000000000000000000001", &id));
  mediatest::SeedFile other;
  mediatest::InsertMedia(cat.fx, other);
  const auto before = mediatest::Snapshot(cat.fx);

  ASSERT_FALSE(cat.db.SetFileInfoState(id, 12345, 2));
  EXPECT_EQ(cat.fx.QueryInt("SELECT FileState FROM MediaFile WHERE FileId=?", {id}), 2);
  ASSERT_FALSE(cat.db.SetFileInfoState(id, 0, 1));
  EXPECT_EQ(cat.fx.QueryInt("SELECT FileState FROM MediaFile WHERE FileId=?", {id}), 1);
  ASSERT_FALSE(cat.db.SetFileInfoState(id, 0, 0));
  EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
  EXPECT_FALSE(cat.db.SetFileInfoState(424242, 0, 2));
  EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
}

// The trigger fires once per row updated, so each call must match a real row; an update that
// matches none would succeed. It does not hinder the seeding, which is an insert.
TEST(MediaFileWriteTest, SingleStatementFailuresAreReturned) {
  WriteCatalogue cat;
  ASSERT_FALSE(cat.fx.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  mediatest::SeedFile s;
  int64_t id = mediatest::InsertMedia(cat.fx, s);
  const std::string md5 = mediatest::Expected(s, 0).FileMD5;
  EXPECT_TRUE(cat.db.SetFileInfoState(id, 0, 2));
  EXPECT_TRUE(cat.db.UpdateFileInfo(mediatest::EmptyMove(md5)));
  EXPECT_TRUE(cat.db.UpdateFileInfoCreateTime("2000-01-01 00:00:00", md5));
}


// A mend is conditional: the date changes only while the row still holds DatedBy, and a place is
// added only while the row has none.
TEST(MediaFileWriteTest, MendChangesOnlyWhatStillHoldsTheValueItReplaces) {
  WriteCatalogue cat;
  int64_t id = 0;
  ASSERT_FALSE(cat.Insert(-1, "AAAA0000000000000000000000000001", &id));
  // Insert stores a place, so it is cleared here to let the third case add one.
  ASSERT_FALSE(cat.fx.Exec("UPDATE MediaFile SET Isinvalid=0, Lat=0, Long=0 WHERE FileId=?", {id}));
  mediatest::SeedFile other;
  const int64_t otherId = mediatest::InsertMedia(cat.fx, other);
  const std::string otherRow =
      cat.fx.QueryText("SELECT CreateTime||Lat||Long FROM MediaFile WHERE FileId=?", {otherId});
  auto row = [&] {
    return cat.fx.QueryText("SELECT CreateTime||'|'||Isinvalid||'|'||Lat||'|'||Long||'|'||ModifyTime||'|'||FileName "
                            "FROM MediaFile WHERE FileId=?",
                            {id});
  };
  struct Case {
    const char* what;
    const char* datedBy;
    const char* createTime;
    bool setPlace;
    bool wantDate, wantPlace;
    const char* want;
  };
  // The cases run in order on one row, each starting from what the previous one left. The second
  // changes the date to 2010-01-02 03:04:05, which the third then passes as DatedBy; its empty
  // CreateTime leaves the date alone.
  const Case cases[] = {
      // Dated by a client since the file was read: the date stays.
      {"date changed meanwhile", "2020-01-01 00:00:00", "2010-01-02 03:04:05", false, false, false,
       "2020-06-01 12:00:00|0|0|0|2020-06-02 13:00:00|v.mp4"},
      {"date", "2020-06-01 12:00:00", "2010-01-02 03:04:05", false, true, false,
       "2010-01-02 03:04:05|0|0|0|2020-06-02 13:00:00|v.mp4"},
      {"place", "2010-01-02 03:04:05", "", true, false, true,
       "2010-01-02 03:04:05|1|43770000|-11250000|2020-06-02 13:00:00|v.mp4"},
      // The row has a place now: it stays.
      {"place again", "2010-01-02 03:04:05", "", true, false, false,
       "2010-01-02 03:04:05|1|43770000|-11250000|2020-06-02 13:00:00|v.mp4"},
  };
  for (const Case& c : cases) {
    datalayer::MediaFileMended done;
    // IsInvalid and Long are passed in every case, yet the first two rows keep 0|0|0 because
    // SetPlace is false. In "place again" the values equal the stored ones, so PlaceAdded is what
    // tells a kept place from a rewritten one.
    ASSERT_FALSE(cat.db.MendFileInfo({.FileId = id,
                                      .DatedBy = c.datedBy,
                                      .CreateTime = c.createTime,
                                      .SetPlace = c.setPlace,
                                      .IsInvalid = 1,
                                      .Lat = c.wantPlace || std::string(c.what) == "place again" ? 43770000 : 0,
                                      .Long = -11250000},
                                     &done))
        << c.what;
    EXPECT_EQ(done.DateMended, c.wantDate) << c.what;
    EXPECT_EQ(done.PlaceAdded, c.wantPlace) << c.what;
    EXPECT_EQ(row(), c.want) << c.what;
  }
  EXPECT_EQ(cat.fx.QueryText("SELECT CreateTime||Lat||Long FROM MediaFile WHERE FileId=?", {otherId}), otherRow);

  // A failed write is returned, and neither change is made.
  ASSERT_FALSE(
      cat.fx.Exec("UPDATE MediaFile SET CreateTime='2000-01-01 00:00:00', Lat=0, Long=0 WHERE FileId=?", {id}));
  // Refuses only updates that set Lat, so a date written by a statement of its own would get
  // through and would have to be rolled back.
  ASSERT_FALSE(cat.fx.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF Lat ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  datalayer::MediaFileMended done;
  // DatedBy matches the row and the place is empty, so both changes are due and only the trigger
  // stops them.
  EXPECT_TRUE(cat.db.MendFileInfo(
      {.FileId = id, .DatedBy = "2000-01-01 00:00:00", .CreateTime = "2010-01-02 03:04:05", .SetPlace = true, .Lat = 1},
      &done));
  EXPECT_FALSE(done.DateMended);
  EXPECT_EQ(cat.fx.QueryText("SELECT CreateTime FROM MediaFile WHERE FileId=?", {id}), "2000-01-01 00:00:00");
}

}  // namespace
