// File details: reading every detail and one detail by its id or its file's
// id, saving a changed or a new detail, and a new detail whose link fails.
#include <gtest/gtest.h>

#include <regex>

#include "datalayer/database.h"
#include "media_test_util.h"

namespace {

using datalayer::FileDetail;
using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

// Exercises reading and saving file details through VelmoraDB on a catalogue fixture. Most checks
// read the result back with the fixture's SQL or compare Snapshots taken before and after, so a
// wrong write cannot be hidden by an equally wrong read. An Error tests true on failure, so
// ASSERT_FALSE around a call means it has to succeed. Describe flattens a detail into one string,
// so one comparison covers all its fields and a mismatch prints them together.
std::string Describe(const FileDetail& d) {
  return "FileId=" + std::to_string(d.FileId) + " FileDetailId=" + std::to_string(d.FileDetailId) +
         " CreateTime=" + d.CreateTime + " ModifyTime=" + d.ModifyTime + " Title=" + d.Title +
         " Sketch=" + d.Sketch + " FileDetail=" + d.FileDetail;
}

// regex_match has to cover the whole string, so 20200101000000 passes while an empty, shorter or
// dashed time fails. Only the shape is checked, not whether the digits form a real date.
bool IsDigits14(const std::string& s) { return std::regex_match(s, std::regex(R"(\d{14})")); }

TEST(FileDetailTest, ReadsKeepFileIdAndDetailIdApart) {
  CatalogueFixture fx;
  // Detail 1 belongs to file 30, detail 2 to file 40 (linked), detail 3 to
  // file 40 as well: ids never coincide.
  for (int64_t file : {30, 40, 40}) mediatest::AddDetail(fx, file, "t" + std::to_string(file));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));

  std::vector<FileDetail> all;
  ASSERT_FALSE(db.GetFileDetails(&all));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(Describe(all[0]),
            "FileId=30 FileDetailId=1 CreateTime=20200101000000 ModifyTime=20200202000000 "
            "Title=title-t30 Sketch=sketch-t30 FileDetail=detail-t30");
  // File 40 has two details and both are listed, one entry for each detail rather than for each
  // file.
  EXPECT_EQ(all[2].FileId, 40);
  EXPECT_EQ(all[2].FileDetailId, 3);

  FileDetail d;
  bool found = false;
  ASSERT_FALSE(db.GetFileOfDetailById(2, &d, &found));
  ASSERT_TRUE(found);
  // The read by detail id gives FileId 0 although detail 2 belongs to file 40; the read by file id
  // below does fill it in.
  EXPECT_EQ(Describe(d),
            "FileId=0 FileDetailId=2 CreateTime=20200101000000 ModifyTime=20200202000000 "
            "Title=title-t40 Sketch=sketch-t40 FileDetail=detail-t40");
  ASSERT_FALSE(db.GetFileOfDetailbyFileId(30, &d, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(d.FileId, 30);
  EXPECT_EQ(d.FileDetailId, 1);

  for (int64_t missing : {0, 9}) {
    // Set to true before each call, so the false checked afterwards must come from the call. A
    // miss is reported through found, not as an error.
    found = true;
    ASSERT_FALSE(db.GetFileOfDetailById(missing, &d, &found));
    EXPECT_FALSE(found);
    found = true;
    ASSERT_FALSE(db.GetFileOfDetailbyFileId(missing, &d, &found));
    EXPECT_FALSE(found);
  }

  CatalogueFixture empty;
  VelmoraDB db2;
  ASSERT_FALSE(db2.Init(empty.path()));
  // One leftover element shows that the read empties the vector even when there are no rows.
  all.resize(1);
  ASSERT_FALSE(db2.GetFileDetails(&all));
  EXPECT_TRUE(all.empty());
}

TEST(FileDetailTest, SavingChangesAStoredDetailOrAddsOneWithItsLink) {
  CatalogueFixture fx;
  mediatest::AddDetail(fx, 30, "old");
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));

  // Changing: FileId, ModifyTime and the texts; CreateTime stays.
  FileDetail change;
  // A nonzero FileDetailId makes the save change that row; the records added further down leave it
  // unset.
  change.FileDetailId = 1;
  change.FileId = 31;
  change.CreateTime = "19990101000000";
  change.Title = "T", change.Sketch = "S", change.FileDetail = "D";
  int64_t id = 0;
  ASSERT_FALSE(db.SaveFileOfDetail(change, &id));
  EXPECT_EQ(id, 1);
  // The save writes the new ModifyTime back into the record it is given. The 1999 CreateTime set
  // above is ignored and the row keeps 20200101000000.
  EXPECT_TRUE(IsDigits14(change.ModifyTime));
  EXPECT_EQ(fx.QueryText("SELECT FileId||'|'||CreateTime||'|'||ModifyTime||'|'||Title||Sketch||"
                         "FileDetail FROM FileDetail WHERE FileDetailId=1"),
            "31|20200101000000|" + change.ModifyTime + "|TSD");

  // An id without a row is returned and changes nothing.
  const auto before = mediatest::Snapshot(fx);
  FileDetail ghost;
  ghost.FileDetailId = 77;
  ghost.Title = "ghost";
  ASSERT_FALSE(db.SaveFileOfDetail(ghost, &id));
  EXPECT_EQ(id, 77);
  EXPECT_EQ(mediatest::Snapshot(fx), before);

  // Adding, twice for one file: two details, two links.
  for (int round = 0; round < 2; ++round) {
    FileDetail add;
    add.FileId = 30;
    add.Title = "new" + std::to_string(round);
    ASSERT_FALSE(db.SaveFileOfDetail(add, &id));
    // The new id comes back twice, in the out parameter and in the record itself.
    EXPECT_EQ(add.FileDetailId, id);
    EXPECT_TRUE(IsDigits14(add.CreateTime) && IsDigits14(add.ModifyTime));
    EXPECT_EQ(fx.QueryText("SELECT FileId||'|'||CreateTime||'|'||Title FROM FileDetail WHERE "
                           "FileDetailId=?",
                           {id}),
              "30|" + add.CreateTime + "|new" + std::to_string(round));
  }
  // 30/1 is the link of the detail seeded at the start; 30/2 and 30/3 come from the two rounds.
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileId||'/'||FileDetailId) FROM File2FileDetail"),
            "30/1,30/2,30/3");
}

TEST(FileDetailTest, NewDetailWhoseLinkFailsLeavesNothing) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  const auto before = mediatest::Snapshot(fx);
  // Refusing each table's insert in turn covers both halves of the save: neither a detail without
  // its link nor a link without its detail may remain.
  for (const char* table : {"FileDetail", "File2FileDetail"}) {
    SCOPED_TRACE(table);
    ASSERT_FALSE(fx.Exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table +
                         " BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    FileDetail add;
    add.FileId = 30;
    // Starts at 5 so that the 0 expected below has to be written by the failing call.
    int64_t id = 5;
    Error err = db.SaveFileOfDetail(add, &id);
    EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(add.FileDetailId, 0);  // still marked as not stored
    EXPECT_EQ(mediatest::Snapshot(fx), before);
    // The next round creates a trigger of the same name, which SQLite refuses while this one
    // exists.
    ASSERT_FALSE(fx.Exec("DROP TRIGGER refuse"));
  }
}

}  // namespace
