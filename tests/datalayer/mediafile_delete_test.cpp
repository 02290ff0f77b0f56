// Deleting media files: exactly which rows go, the returned records with
// complete paths, the root-path clean-up in table and cache, and failures at
// any step leaving every row as it was.
#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "media_test_util.h"

namespace {

using datalayer::FileInfo;
using datalayer::VelmoraDB;
using mediatest::Rows;
using mediatest::RowsStarting;
using mediatest::SeedFile;
using testutil::CatalogueFixture;

std::string Key(int64_t a) { return std::to_string(a) + "|"; }
std::string Key(int64_t a, int64_t b) { return Key(a) + Key(b); }
std::string Key(int64_t a, int64_t b, int64_t c) { return Key(a, b) + Key(c); }

// Root 1 holds A (own detail, labels 5 and 6) and, sharing detail dS, the
// files S1 (label 5) and S2 (label 7); root 2 holds K, which no test deletes.
// Detail ids run ahead of file ids.
struct DeleteCatalogue {
  CatalogueFixture fx;
  VelmoraDB db;
  int64_t a = 0, s1 = 0, s2 = 0, k = 0, dA = 0, dS = 0, dK = 0;

  explicit DeleteCatalogue(bool withKeeper = true) {
    mediatest::AddRootRow(fx, "/srv/photos", "/srv/thumbs");
    mediatest::AddRootRow(fx, "/srv/other", "/srv/othumbs");
    mediatest::OffsetDetailIds(fx, 4);
    for (int64_t l : {5, 6, 7}) fx.AddLabel(l, 0, 0, "label" + std::to_string(l));
    SeedFile sa, ss1, ss2, sk;
    sa.n = 1, ss1.n = 2, ss2.n = 3, sk.n = 4, sk.rootId = 2;
    ss2.createTime = "2000-01-01 00:00:00";
    a = mediatest::InsertMedia(fx, sa);
    s1 = mediatest::InsertMedia(fx, ss1);
    s2 = mediatest::InsertMedia(fx, ss2);
    dA = mediatest::AddDetail(fx, a, "a");
    dS = mediatest::AddDetail(fx, s1, "s");
    Error err = fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {s2, dS});
    EXPECT_FALSE(err);
    mediatest::LinkLabel(fx, 5, a, dA);
    mediatest::LinkLabel(fx, 6, a, dA);
    mediatest::LinkLabel(fx, 5, s1, dS);
    mediatest::LinkLabel(fx, 7, s2, dS);
    if (withKeeper) {
      k = mediatest::InsertMedia(fx, sk);
      dK = mediatest::AddDetail(fx, k, "k");
      mediatest::LinkLabel(fx, 5, k, dK);
    }
    EXPECT_FALSE(db.Init(fx.path()));
  }

  FileInfo Record(int n, int64_t id, int64_t det, const std::string& tag) {
    SeedFile s;
    s.n = n;
    FileInfo f = mediatest::Expected(s, id);
    f.FilePath = "/srv/photos" + f.FilePath;
    f.ThumbnailPath = "/srv/thumbs" + f.ThumbnailPath;
    f.FileDetailId = det;
    f.Title = "title-" + tag;
    f.Sketch = "sketch-" + tag;
    f.FileDetail = "detail-" + tag;
    return f;
  }
};

// The rows of `before` that `keys` name, table by table; every other row of
// `before` must be in `after`, and `after` must hold nothing new.
void ExpectRemovedExactly(const Rows& before, const Rows& after,
                          const std::map<std::string, std::vector<std::string>>& keys) {
  Rows want;
  for (const auto& [table, prefixes] : keys) {
    for (const std::string& p : prefixes) {
      auto rows = RowsStarting(before, table, p);
      EXPECT_FALSE(rows.empty()) << table << " has no row " << p;
      want[table].insert(rows.begin(), rows.end());
    }
  }
  EXPECT_EQ(mediatest::Print(mediatest::Minus(before, after)), mediatest::Print(want));
  EXPECT_EQ(mediatest::Print(mediatest::Minus(after, before)), "");
}

TEST(MediaFileDeleteTest, DeleteFileInfoRemovesTheFileAndWhatOnlyItUsed) {
  DeleteCatalogue cat;
  const Rows before = mediatest::Snapshot(cat.fx);
  FileInfo got;
  bool found = false;
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.a, 999, &got, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(mediatest::Describe(got), mediatest::Describe(cat.Record(1, cat.a, cat.dA, "a")));
  ExpectRemovedExactly(before, mediatest::Snapshot(cat.fx),
                       {{"MediaFile", {Key(cat.a)}},
                        {"File2FileDetail", {Key(cat.a, cat.dA)}},
                        {"FileDetail", {Key(cat.dA)}},
                        {"File2Label", {Key(5, cat.a, cat.dA), Key(6, cat.a, cat.dA)}}});

  // A file sharing its detail goes alone: the detail and its links stay.
  const Rows mid = mediatest::Snapshot(cat.fx);
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.s1, 0, &got, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(got.FileId, cat.s1);
  ExpectRemovedExactly(mid, mediatest::Snapshot(cat.fx),
                       {{"MediaFile", {Key(cat.s1)}}, {"File2FileDetail", {Key(cat.s1, cat.dS)}}});
}

TEST(MediaFileDeleteTest, DeleteFilesInfoRemovesEveryFileOfTheDetail) {
  DeleteCatalogue cat;
  const Rows before = mediatest::Snapshot(cat.fx);
  std::vector<FileInfo> got;
  ASSERT_FALSE(cat.db.DeleteFilesInfo(cat.s1, 0, &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(mediatest::Describe(got[0]), mediatest::Describe(cat.Record(2, cat.s1, cat.dS, "s")));
  FileInfo s2 = cat.Record(3, cat.s2, cat.dS, "s");
  s2.CreateTime = "2000-01-01 00:00:00";
  EXPECT_EQ(mediatest::Describe(got[1]), mediatest::Describe(s2));
  // S2's link to the removed detail goes too, so no later detail inherits it.
  ExpectRemovedExactly(before, mediatest::Snapshot(cat.fx),
                       {{"MediaFile", {Key(cat.s1), Key(cat.s2)}},
                        {"File2FileDetail", {Key(cat.s1, cat.dS), Key(cat.s2, cat.dS)}},
                        {"FileDetail", {Key(cat.dS)}},
                        {"File2Label", {Key(5, cat.s1, cat.dS), Key(7, cat.s2, cat.dS)}}});
}

TEST(MediaFileDeleteTest, DeleteFilesInfoRemovesEveryDetailOfTheFile) {
  DeleteCatalogue cat;
  // A second detail of A, added as a client adds one, linked to label 7 and
  // shared by a file S3 (label 6).
  datalayer::FileDetail second;
  second.FileId = cat.a;
  second.Title = "second";
  int64_t dA2 = 0;
  ASSERT_FALSE(cat.db.SaveFileOfDetail(second, &dA2));
  ASSERT_FALSE(cat.db.SaveFileLabelRelate(cat.a, dA2, 7));
  SeedFile s3;
  s3.n = 5;
  const int64_t f3 = mediatest::InsertMedia(cat.fx, s3);
  ASSERT_FALSE(cat.fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {f3, dA2}));
  mediatest::LinkLabel(cat.fx, 6, f3, dA2);

  const Rows before = mediatest::Snapshot(cat.fx);
  std::vector<FileInfo> got;
  // One transaction: the second detail refusing to go keeps the first too.
  ASSERT_FALSE(cat.fx.Exec("CREATE TRIGGER refuse BEFORE DELETE ON FileDetail WHEN OLD.FileDetailId=" +
                           std::to_string(dA2) + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
  EXPECT_EQ(cat.db.DeleteFilesInfo(cat.a, 0, &got).message(), "refused by test");
  EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
  ASSERT_FALSE(cat.fx.Exec("DROP TRIGGER refuse"));

  ASSERT_FALSE(cat.db.DeleteFilesInfo(cat.a, 0, &got));
  std::vector<int64_t> ids;
  for (const FileInfo& f : got) ids.push_back(f.FileId);
  EXPECT_EQ(ids, (std::vector<int64_t>{cat.a, f3}));
  ExpectRemovedExactly(before, mediatest::Snapshot(cat.fx),
                       {{"MediaFile", {Key(cat.a), Key(f3)}},
                        {"File2FileDetail", {Key(cat.a, cat.dA), Key(cat.a, dA2), Key(f3, dA2)}},
                        {"FileDetail", {Key(cat.dA), Key(dA2)}},
                        {"File2Label",
                         {Key(5, cat.a, cat.dA), Key(6, cat.a, cat.dA), Key(7, cat.a, dA2), Key(6, f3, dA2)}}});
  std::vector<datalayer::FileDetail> details;
  ASSERT_FALSE(cat.db.GetFileDetails(&details));
  for (const datalayer::FileDetail& d : details) {
    EXPECT_NE(d.FileDetailId, cat.dA);
    EXPECT_NE(d.FileDetailId, dA2);
  }
}

TEST(MediaFileDeleteTest, FilesWithoutDetailOrRowGoWithoutRecord) {
  DeleteCatalogue cat;
  SeedFile lone;
  lone.n = 8;
  int64_t l1 = mediatest::InsertMedia(cat.fx, lone);
  lone.n = 9;
  int64_t l2 = mediatest::InsertMedia(cat.fx, lone);
  Rows before = mediatest::Snapshot(cat.fx);
  FileInfo got;
  bool found = true;
  ASSERT_FALSE(cat.db.DeleteFileInfo(l1, 0, &got, &found));
  EXPECT_FALSE(found);
  std::vector<FileInfo> list(1);
  ASSERT_FALSE(cat.db.DeleteFilesInfo(l2, 0, &list));
  EXPECT_TRUE(list.empty());
  ExpectRemovedExactly(before, mediatest::Snapshot(cat.fx), {{"MediaFile", {Key(l1), Key(l2)}}});

  before = mediatest::Snapshot(cat.fx);
  ASSERT_FALSE(cat.db.DeleteFileInfo(424242, 0, &got, &found));
  EXPECT_FALSE(found);
  ASSERT_FALSE(cat.db.DeleteFilesInfo(424242, 0, &list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
}

TEST(MediaFileDeleteTest, LastFileEmptiesRootPathsInTableAndCache) {
  // A supplied catalogue may reuse root-path ids (no AUTOINCREMENT): a stale
  // cache entry would then join new files to the deleted root's folder.
  CatalogueFixture fx;
  ASSERT_FALSE(fx.Exec(
      "DROP TABLE FileLoadPath; CREATE TABLE FileLoadPath (FileLoadPathId INTEGER PRIMARY KEY, "
      "ImportTime TEXT, FileRPID INTEGER, RFilePath TEXT, RThumbnailPath TEXT, FilePath TEXT, "
      "ThumbnailPath TEXT)"));
  mediatest::AddRootRow(fx, "/old/a", "/old/ta");
  mediatest::AddRootRow(fx, "/old/b", "/old/tb");
  SeedFile sa, sb;
  sa.n = 1, sa.rootId = 1, sb.n = 2, sb.rootId = 2;
  int64_t a = mediatest::InsertMedia(fx, sa);
  int64_t b = mediatest::InsertMedia(fx, sb);
  mediatest::AddDetail(fx, a, "a");
  mediatest::AddDetail(fx, b, "b");
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));

  // Root 1 keeps its row while root 2 still has a file.
  FileInfo got;
  bool found = false;
  ASSERT_FALSE(db.DeleteFileInfo(a, 0, &got, &found));
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 2);
  EXPECT_EQ(db.GetFileRootPaths().size(), 2u);

  std::vector<FileInfo> list;
  ASSERT_FALSE(db.DeleteFilesInfo(b, 0, &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].FilePath, "/old/b/sub/f2.jpg");
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 0);
  EXPECT_TRUE(db.GetFileRootPaths().empty());
  int64_t id = 0;
  EXPECT_FALSE(db.IsRootPathExist("/old/a", "/old/ta", &id));

  // A new root takes id 1 again; its files join to it, not to "/old/a".
  ASSERT_FALSE(db.SaveFileRootPath("/new", "/newthumbs", &id));
  ASSERT_EQ(id, 1);
  int64_t fileId = 0;
  datalayer::MediaFileRecord rec = mediatest::SampleRecord("CCCC0000000000000000000000000003");
  rec.RootPathId = id;
  rec.CreateTime = rec.ModifyTime = "2022-01-01 00:00:00";
  ASSERT_FALSE(db.InsertFileInfo(rec, &fileId));
  ASSERT_FALSE(db.GetFileInfoByFileId(fileId, &got, &found));
  EXPECT_EQ(got.FilePath, "/new/x.jpg");
  EXPECT_EQ(got.ThumbnailPath, "/newthumbs/x.png");
}

// Each case makes one statement of a deletion fail; RAISE(ROLLBACK) has the
// engine end the transaction itself. Every row and the root-path cache must
// stay as they were, and no record comes back.
TEST(MediaFileDeleteTest, AnyFailedStepLeavesEveryRowAsItWas) {
  // Without the keeper file, deleting the last files empties FileLoadPath.
  DeleteCatalogue cat(/*withKeeper=*/false);
  const std::string s2 = std::to_string(cat.s2);
  auto expectRefused = [&](const std::string& on, bool many, int64_t fileId) {
    const Rows before = mediatest::Snapshot(cat.fx);
    const size_t roots = cat.db.GetFileRootPaths().size();
    for (const char* action : {"ABORT", "ROLLBACK"}) {
      SCOPED_TRACE(on + " " + action + (many ? " DeleteFilesInfo" : " DeleteFileInfo"));
      ASSERT_FALSE(cat.fx.Exec("CREATE TRIGGER refuse " + on + " BEGIN SELECT RAISE(" + action +
                               ", 'refused by test'); END"));
      Error err;
      if (many) {
        std::vector<FileInfo> list;
        err = cat.db.DeleteFilesInfo(fileId, 0, &list);
        EXPECT_TRUE(list.empty());
      } else {
        FileInfo got;
        bool found = true;
        err = cat.db.DeleteFileInfo(fileId, 0, &got, &found);
        EXPECT_FALSE(found);
      }
      EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
      EXPECT_EQ(mediatest::Snapshot(cat.fx), before);
      EXPECT_EQ(cat.db.GetFileRootPaths().size(), roots);
      ASSERT_FALSE(cat.fx.Exec("DROP TRIGGER refuse"));
    }
  };
  for (const std::string& on : {std::string("BEFORE DELETE ON File2FileDetail"),
                                std::string("BEFORE DELETE ON MediaFile"),
                                std::string("BEFORE DELETE ON FileDetail"),
                                std::string("BEFORE DELETE ON File2Label")}) {
    expectRefused(on, /*many=*/false, cat.a);
    expectRefused(on, /*many=*/true, cat.s1);
  }
  // The second file sharing the detail, and a link of that file to it.
  expectRefused("BEFORE DELETE ON MediaFile WHEN OLD.FileId=" + s2, true, cat.s1);
  expectRefused("BEFORE DELETE ON File2Label WHEN OLD.FileId=" + s2, true, cat.s1);

  // The root-path clean-up, once the call would delete the last files.
  FileInfo got;
  bool found = false;
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.a, 0, &got, &found));
  expectRefused("BEFORE DELETE ON FileLoadPath", true, cat.s1);
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.s1, 0, &got, &found));
  expectRefused("BEFORE DELETE ON FileLoadPath", false, cat.s2);
  ASSERT_EQ(cat.db.GetFileRootPaths().size(), 2u);
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.s2, 0, &got, &found));
  EXPECT_TRUE(cat.db.GetFileRootPaths().empty());
}

}  // namespace
