// The file-row write that the import and the upload share: an insert writes
// the whole record with its links, a move writes only the place, name and
// ModifyTime into every row of the digest and reads nothing else of the
// record it is given.
#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "datalayer/filerowwrite.h"
#include "media_test_util.h"

namespace {

using datalayer::FileRowWrite;

// Runs WriteFileRow in its two modes, kInsert and kMove, and reads the rows back with the
// fixture's SQL. Record supplies one filled record, of which a test overrides what it needs, and
// the last test makes a trigger refuse each mode's statement. kSelect joins the columns of every
// row with one digest into a single text. In SQL a NULL operand makes the whole || chain NULL and
// group_concat skips it, so a row with a NULL column would vanish from the text.
const char kSelect[] =
    "SELECT group_concat(FileTypeId||'|'||RootPathId||'|'||FileName||'|'||FileSource||'|'||CreateTime||'|'||"
    "ModifyTime||'|'||FileState||'|'||FileSize||'|'||FilePath||'|'||Isinvalid||'|'||Lat||'|'||Long||'|'||"
    "ThumbnailPath, ',') FROM MediaFile WHERE FileMD5=?";

// The values differ from field to field, so two swapped columns show up in the text. FileSize is
// above 4294967295 and would not survive 32 bits, and Long is negative to check the sign.
// FileState is left unset. C++ requires the designated initializers to follow the order in which
// the struct declares its members.
datalayer::MediaFileRecord Record(const std::string& md5) {
  return {.LabelId = 200000001,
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
          .FileMD5 = md5};
}

TEST(FileRowWriteTest, AnInsertWritesTheWholeRecordWithItsLinks) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  const std::string md5 = "AAAA0000000000000000000000000001";
  int64_t id = 0;
  ASSERT_FALSE(datalayer::WriteFileRow(db, FileRowWrite::kInsert, Record(md5), &id));
  ASSERT_GT(id, 0);
  // The 1 after the file name is kPhone as stored, and the 0 after ModifyTime is the FileState
  // that Record leaves unset.
  EXPECT_EQ(fx.QueryText(kSelect, {md5}),
            "113|7|v.mp4|1|2020-06-01 12:00:00|2020-06-02 13:00:00|0|6000000001|/2020/v.mp4|5|31123456|-121654321|"
            "/2020/V.png");
  // The record carries no detail, yet the insert gives the file exactly one detail link; the label
  // link comes from LabelId.
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM File2FileDetail WHERE FileId=?", {id}), 1);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM File2Label WHERE FileId=? AND FileLabelId=200000001", {id}), 1);
}

TEST(FileRowWriteTest, AMoveWritesThePlaceNameAndModifyTimeOfEveryRowOfItsDigestOnly) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  const std::string twice = "BBBB0000000000000000000000000002";
  mediatest::SeedFile s1, s2, other;
  // Two rows share the digest, one of them seeded with state 2, to show that a move reaches both
  // whatever their state.
  s1.n = 1, s1.md5 = twice, s1.state = 2;
  s2.n = 2, s2.md5 = twice;
  other.n = 3, other.md5 = "DDDD0000000000000000000000000004";
  mediatest::InsertMedia(fx, s1);
  mediatest::InsertMedia(fx, s2);
  mediatest::InsertMedia(fx, other);
  const std::string otherBefore = fx.QueryText(kSelect, {other.md5});
  // Record carries a LabelId, so a move that linked labels as an insert does would change this
  // text.
  const std::string linksBefore = fx.QueryText("SELECT group_concat(FileLabelId||'/'||FileId) FROM File2Label");
  const int64_t rowsBefore = fx.QueryInt("SELECT COUNT(*) FROM MediaFile");

  // The fields a move does not write are set to values no row holds.
  datalayer::MediaFileRecord moved = Record(twice);
  moved.RootPathId = 9;
  moved.FilePath = "/new/x.jpg";
  moved.ThumbnailPath = "/new/X.png";
  moved.FileName = "x.jpg";
  moved.ModifyTime = "2024-01-01 00:00:00";
  int64_t id = 77;
  ASSERT_FALSE(datalayer::WriteFileRow(db, FileRowWrite::kMove, moved, &id));
  // A move leaves the caller's id alone, since it may touch several rows.
  EXPECT_EQ(id, 77);
  // The text opens with FileState 1 and RootPathId 9, so both rows end in state 1, including the
  // one seeded with 2. CreateTime 2021-03-04 05:06:07 and the sizes 5000000001 and 5000000002 are
  // the seeded ones, not those of Record.
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileState||RootPathId||FileName||ModifyTime||FilePath||"
                         "ThumbnailPath||CreateTime||FileSize, ',') FROM MediaFile WHERE FileMD5=?",
                         {twice}),
            "19x.jpg2024-01-01 00:00:00/new/x.jpg/new/X.png2021-03-04 05:06:075000000001,"
            "19x.jpg2024-01-01 00:00:00/new/x.jpg/new/X.png2021-03-04 05:06:075000000002");
  EXPECT_EQ(fx.QueryText(kSelect, {other.md5}), otherBefore);
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileLabelId||'/'||FileId) FROM File2Label"), linksBefore);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM MediaFile"), rowsBefore);
}

TEST(FileRowWriteTest, AFailedWriteIsAnErrorAndWritesNothing) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  mediatest::SeedFile s;
  s.md5 = "CCCC0000000000000000000000000003";
  mediatest::InsertMedia(fx, s);
  const auto before = mediatest::Snapshot(fx);
  struct Case {
    FileRowWrite how;
    const char* refused;  // the statement a trigger refuses
  };
  // Each mode is paired with the SQL statement it has to run on MediaFile; if a mode used another
  // one, the trigger would not fire and the error check would fail.
  for (const Case& c : {Case{FileRowWrite::kInsert, "INSERT"}, Case{FileRowWrite::kMove, "UPDATE"}}) {
    SCOPED_TRACE(c.refused);
    ASSERT_FALSE(fx.Exec(std::string("CREATE TRIGGER refuse BEFORE ") + c.refused +
                         " ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    int64_t id = 5;
    // The digest is that of the seeded row. SQLite fires an UPDATE trigger once for each matching
    // row, so with an unknown digest the move would never be refused.
    Error err = datalayer::WriteFileRow(db, c.how, Record(s.md5), &id);
    EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
    // A failed insert resets the id to 0, while a failed move leaves the 5 as it was.
    EXPECT_EQ(id, c.how == FileRowWrite::kInsert ? 0 : 5);
    EXPECT_EQ(mediatest::Snapshot(fx), before);
    ASSERT_FALSE(fx.Exec("DROP TRIGGER refuse"));
  }
}

}  // namespace
