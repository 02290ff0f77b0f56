// The file kinds added since the first catalogues: a new catalogue has them;
// one made before gets the missing rows when it opens (by extension, under
// free ids, in one transaction, rows that exist untouched); one that cannot
// take them opens as it is, with one warning.
#include <gtest/gtest.h>

#include <string>

#include "datalayer/database.h"
#include "datalayer/filetyperows.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"

namespace {

using datalayer::FileTypeMatch;
using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

const char kAddedKinds[] = "'heif','hif','avif','cr3','webm','m2ts'";

// The catalogue as the creation tool made it before these kinds: the same
// file without their rows.
void MakeOlder(CatalogueFixture& fx) {
  ASSERT_FALSE(fx.Exec(std::string("DELETE FROM FileType WHERE FileExName IN (") + kAddedKinds + ")"));
  ASSERT_EQ(fx.QueryInt("SELECT count(*) FROM FileType"), 31);
}

std::string TypeRows(CatalogueFixture& fx, const std::string& where) {
  std::string out;
  for (int64_t id = 0, last = -1;; last = id) {
    id = fx.QueryInt("SELECT min(FileTypeId) FROM FileType WHERE FileTypeId > ? AND " + where, {last});
    if (id == 0 || id == last) break;
    out += fx.QueryText(
               "SELECT FileTypeId||'|'||FileAttr||'|'||FileType||'|'||FileThumb||'|'||FileChangeType||'|'||"
               "ChangedExtName||'|'||FileTypeName||'|'||FileExName||'|'||FileTypeDetail FROM FileType WHERE "
               "FileTypeId=?",
               {id}) +
           "\n";
  }
  return out;
}

TEST(FileTypeRowsTest, NewCataloguesHaveTheAddedKinds) {
  CatalogueFixture fx;
  VelmoraDB db;
  testutil::LogCapture log;
  ASSERT_FALSE(db.Init(fx.path()));
  for (const auto& r : log.Records()) EXPECT_EQ(r.message.find("file types"), std::string::npos) << r.message;
  struct Case {
    const char* name;
    int64_t id, attr, kind;
  } cases[] = {
      {"IMG_0001.HEIF", 11, 1, 1}, {"a.hif", 12, 1, 1},  {"a.avif", 13, 1, 1},
      {"IMG_0001.CR3", 27, 1, 2},  {"a.webm", 108, 2, 3}, {"00001.M2TS", 109, 2, 3},
  };
  for (const Case& c : cases) {
    FileTypeMatch m;
    EXPECT_FALSE(db.GetFileType(c.name, &m)) << c.name;
    EXPECT_EQ(m.FileTypeId, c.id) << c.name;
    EXPECT_EQ(datalayer::ToInt(m.FileAttr), c.attr) << c.name;
    EXPECT_EQ(datalayer::ToInt(m.FileType), c.kind) << c.name;
    EXPECT_EQ(m.FileThumb, 1) << c.name;
  }
  EXPECT_EQ(db.GetFileTypes().size(), datalayer::CatalogueFileTypes().size());
}

TEST(FileTypeRowsTest, AnOlderCatalogueGetsTheMissingRowsAndKeepsEverythingElse) {
  CatalogueFixture fx;
  MakeOlder(fx);
  // Its user's own rows: one under the id a new kind would take, one for a
  // new kind's extension, and a renamed kind.
  ASSERT_FALSE(fx.Exec(
      "INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, FileTypeName, FileExName) VALUES "
      "(11, 1, 1, 1, 'JPEG XL image', 'jxl'), (150, 2, 3, 0, 'My WebM', 'webm');"
      "UPDATE FileType SET FileTypeName='Photos', FileTypeDetail='mine' WHERE FileExName='jpg';"));
  fx.AddLabel(1, 0, 0, "holiday");
  const int64_t file = fx.AddFile("2005-07-01 10:00:00");
  fx.Link(1, file);
  const std::string before = TypeRows(fx, "1");
  const std::string labels = fx.QueryText("SELECT group_concat(FileLabelId||':'||LabelName, ',') FROM FileLabel");
  const std::string links = fx.QueryText("SELECT group_concat(FileLabelId||':'||FileId, ',') FROM File2Label");

  {
    VelmoraDB db;
    testutil::LogCapture log;
    ASSERT_FALSE(db.Init(fx.path()));
    EXPECT_TRUE(log.Has(vlog::Level::INFO, "file types added to the catalogue: heif, hif, avif, cr3, m2ts"));
    EXPECT_TRUE(log.Messages(vlog::Level::WARNING).empty());
    FileTypeMatch m;
    ASSERT_FALSE(db.GetFileType("a.heif", &m));
    EXPECT_EQ(m.FileTypeId, 208);  // 11 is the user's: the next id above every row's (207)
    ASSERT_FALSE(db.GetFileType("a.hif", &m));
    EXPECT_EQ(m.FileTypeId, 12);
    ASSERT_FALSE(db.GetFileType("a.m2ts", &m));
    EXPECT_EQ(m.FileTypeId, 109);
    ASSERT_FALSE(db.GetFileType("a.webm", &m));
    EXPECT_EQ(m.FileTypeId, 150);  // the user's row stands for the kind
    ASSERT_FALSE(db.GetFileType("a.jxl", &m));
    EXPECT_EQ(m.FileTypeId, 11);
    EXPECT_EQ(db.GetFileTypes().size(), 31u + 2u + 5u);
  }
  // Every row that was there is as it was; labels and links too.
  EXPECT_EQ(TypeRows(fx, "FileTypeId NOT IN (12, 13, 27, 109, 208)"), before);
  EXPECT_EQ(TypeRows(fx, "FileTypeId IN (12, 13, 27, 109, 208)"),
            "12|1|1|1|0||HEIF image|hif|\n13|1|1|1|0||AVIF image|avif|\n27|1|2|1|0||Raw photo (Canon CR3)|cr3|\n"
            "109|2|3|1|0||AVCHD video|m2ts|\n208|1|1|1|0||HEIF image|heif|\n");
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileLabelId||':'||LabelName, ',') FROM FileLabel"), labels);
  EXPECT_EQ(fx.QueryText("SELECT group_concat(FileLabelId||':'||FileId, ',') FROM File2Label"), links);

  // Opened again, it has every kind: nothing is written, nothing logged.
  const std::string dump = fx.Dump();
  VelmoraDB again;
  testutil::LogCapture log;
  ASSERT_FALSE(again.Init(fx.path()));
  for (const auto& r : log.Records()) EXPECT_EQ(r.message.find("file types"), std::string::npos) << r.message;
  EXPECT_EQ(fx.Dump(), dump);
}

TEST(FileTypeRowsTest, ACatalogueThatCannotTakeThemOpensAsItIsWithOneWarning) {
  struct Case {
    const char* name;
    const char* trigger;
  } cases[] = {
      {"every insert refused",
       "CREATE TRIGGER no_kinds BEFORE INSERT ON FileType BEGIN SELECT RAISE(ABORT, 'kinds are fixed'); END;"},
      // All or nothing: the rows before the refused one go too.
      {"the third refused",
       "CREATE TRIGGER no_avif BEFORE INSERT ON FileType WHEN NEW.FileExName='avif' "
       "BEGIN SELECT RAISE(ABORT, 'kinds are fixed'); END;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueFixture fx;
    MakeOlder(fx);
    ASSERT_FALSE(fx.Exec(c.trigger));
    const std::string before = fx.Dump();
    VelmoraDB db;
    testutil::LogCapture log;
    ASSERT_FALSE(db.Init(fx.path()));
    EXPECT_EQ(db.GetFileTypes().size(), 31u);
    FileTypeMatch m;
    EXPECT_FALSE(db.GetFileType("a.jpg", &m));
    EXPECT_TRUE(db.GetFileType("a.heif", &m));
    const std::vector<std::string> warnings = log.Messages(vlog::Level::WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("kinds are fixed"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("heif, hif, avif, cr3, webm, m2ts"), std::string::npos) << warnings[0];
    EXPECT_TRUE(log.Messages(vlog::Level::ERROR).empty());
    EXPECT_EQ(fx.Dump(), before);
  }
}

}  // namespace
