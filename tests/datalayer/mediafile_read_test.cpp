// Media-file reads: which fields each read fills and from where, the joining
// of paths to the cached root path, which rows the joins leave out, the exact
// digest lookup, and failures.
#include <gtest/gtest.h>

#include <chrono>

#include "datalayer/database.h"
#include "media_test_util.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileInfo;
using datalayer::VelmoraDB;
using datalayer::VelmoraDBTestPeer;
using mediatest::Describe;
using mediatest::Expected;
using mediatest::SeedFile;
using testutil::CatalogueFixture;

// Two cached roots (the second with a trailing separator), detail ids that run
// ahead of file ids, and three listed files, one under a root id no cache
// entry has.
struct ReadCatalogue {
  CatalogueFixture fx;
  VelmoraDB db;
  SeedFile a, b, c;
  int64_t idA = 0, idB = 0, idC = 0, detA = 0, detB = 0, detC = 0;

  ReadCatalogue() {
    mediatest::AddRootRow(fx, "/srv/photos", "/srv/thumbs");
    mediatest::AddRootRow(fx, "/srv/more/", "/t2/");
    mediatest::OffsetDetailIds(fx, 5);
    a.n = 1, a.rootId = 1, a.createTime = "2021-05-01 00:00:00", a.path = "/2017/a.jpg";
    b.n = 2, b.rootId = 2, b.createTime = "2019-01-01 00:00:00", b.typeId = 107, b.state = 2;
    c.n = 3, c.rootId = 77, c.createTime = "2020-07-01 00:00:00";
    idA = mediatest::InsertMedia(fx, a);
    idB = mediatest::InsertMedia(fx, b);
    idC = mediatest::InsertMedia(fx, c);
    detA = mediatest::AddDetail(fx, idA, "a");
    detB = mediatest::AddDetail(fx, idB, "b");
    detC = mediatest::AddDetail(fx, idC, "c");
    EXPECT_FALSE(db.Init(fx.path()));
    (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  }

  // The record the joined reads build: media columns, joined paths, detail.
  FileInfo Joined(const SeedFile& s, int64_t id, int64_t det, const std::string& tag,
                  const std::string& root, const std::string& thumb) {
    FileInfo f = Expected(s, id);
    f.FilePath = root + f.FilePath;
    f.ThumbnailPath = thumb + f.ThumbnailPath;
    f.FileDetailId = det;
    f.Title = "title-" + tag;
    f.Sketch = "sketch-" + tag;
    f.FileDetail = "detail-" + tag;
    return f;
  }
};

TEST(MediaFileReadTest, ReadsFillTheirFieldsAndJoinPathsToTheCachedRoot) {
  ReadCatalogue cat;
  ASSERT_NE(cat.idA, cat.detA);

  FileInfo a = cat.Joined(cat.a, cat.idA, cat.detA, "a", "/srv/photos", "/srv/thumbs");
  FileInfo b = cat.Joined(cat.b, cat.idB, cat.detB, "b", "/srv/more/", "/t2/");
  FileInfo c = cat.Joined(cat.c, cat.idC, cat.detC, "c", "", "");  // root 77 is not cached
  EXPECT_EQ(a.FilePath, "/srv/photos/2017/a.jpg");
  EXPECT_EQ(b.FilePath, "/srv/more//sub/f2.jpg");

  // Full listing: by CreateTime, with the type's attributes; recycled file included.
  std::vector<FileInfo> all;
  ASSERT_FALSE(cat.db.GetFileInfos(&all));
  ASSERT_EQ(all.size(), 3u);
  FileInfo la = a, lb = b, lc = c;
  la.FileAttr = datalayer::FileAttr::kImage, la.FileType = datalayer::ThumbKind::kImage;  // jpg
  lb.FileAttr = datalayer::FileAttr::kVideo, lb.FileType = datalayer::FromInt<datalayer::ThumbKind>(3);  // mov: a kind no name has
  lc.FileAttr = datalayer::FileAttr::kImage, lc.FileType = datalayer::ThumbKind::kImage;
  EXPECT_EQ(Describe(all[0]), Describe(lb));
  EXPECT_EQ(Describe(all[1]), Describe(lc));
  EXPECT_EQ(Describe(all[2]), Describe(la));

  // Lookup by id: the detail, no type attributes.
  FileInfo got;
  bool found = false;
  ASSERT_FALSE(cat.db.GetFileInfoByFileId(cat.idA, &got, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Describe(got), Describe(a));
  ASSERT_FALSE(cat.db.GetFileInfoByFileId(cat.idB, &got, &found));
  EXPECT_EQ(got.FileState, 2);

  // Lookup by digest: no detail, the media row's own Sketch and FileDetail.
  ASSERT_FALSE(cat.db.IsFileInfoExist(a.FileMD5, &got, &found));
  EXPECT_TRUE(found);
  FileInfo byDigest = Expected(cat.a, cat.idA);
  byDigest.FilePath = a.FilePath;
  byDigest.ThumbnailPath = a.ThumbnailPath;
  EXPECT_EQ(Describe(got), Describe(byDigest));
}

// The row-by-row listing refills one record: a visitor that copies it sees
// every row whole, even a row of empty texts after rows with texts.
TEST(MediaFileReadTest, RowVisitorSeesTheListingRowByRow) {
  ReadCatalogue cat;
  ASSERT_FALSE(cat.fx.Exec("UPDATE FileDetail SET Title='', Sketch='', FileDetail='' WHERE FileDetailId=?",
                           {cat.detA}));  // file a is listed last
  std::vector<FileInfo> all;
  ASSERT_FALSE(cat.db.GetFileInfos(&all));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].FileId, cat.idA);
  EXPECT_EQ(all[2].Title + all[2].Sketch + all[2].FileDetail, "");
  std::vector<std::string> seen;
  ASSERT_FALSE(cat.db.ForEachFileInfo(VelmoraDB::FileInfoOrder::kCreateTime, [&seen](FileInfo& f) {
    seen.push_back(Describe(f));
    f.FileLabelId = 9;  // what a visitor leaves in the record does not reach the next row
    f.FileLabelCount = 9;
    return Error();
  }));
  std::vector<std::string> want;
  for (const FileInfo& f : all) want.push_back(Describe(f));
  EXPECT_EQ(seen, want);

  // A visitor's error ends the listing at that row and is the caller's to log.
  testutil::LogCapture log;
  int calls = 0;
  Error err = cat.db.ForEachFileInfo(VelmoraDB::FileInfoOrder::kCreateTime, [&calls](FileInfo&) {
    ++calls;
    return Error("reply not written");
  });
  EXPECT_EQ(err.message(), "reply not written");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Messages(vlog::Level::ERROR).empty());
  EXPECT_EQ(log.Messages(vlog::Level::DEBUG),
            (std::vector<std::string>{"GetFileInfos() begin", "GetFileInfos() query ok"}));

  VelmoraDB closed;
  EXPECT_EQ(closed.ForEachFileInfo(VelmoraDB::FileInfoOrder::kFileId, [&calls](FileInfo&) {
    ++calls;
    return Error();
  }).message(), VelmoraDBTestPeer::NotOpenError().message());
  EXPECT_EQ(calls, 1);
}

// By FileId: the same rows, the files in id order, the rows of a file with
// two detail links in the order the links were made (here the later link
// names the lower detail id).
TEST(MediaFileReadTest, ListingByFileIdStepsFilesInIdOrderAndLinksInLinkOrder) {
  ReadCatalogue cat;
  mediatest::AddDetail(cat.fx, cat.idB, "second");
  ASSERT_FALSE(cat.fx.Exec("DELETE FROM File2FileDetail WHERE FileDetailId=?", {cat.detB}));
  ASSERT_FALSE(cat.fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {cat.idB, cat.detB}));

  std::vector<FileInfo> all;
  ASSERT_FALSE(cat.db.GetFileInfos(&all));
  ASSERT_EQ(all.size(), 4u);
  std::vector<std::string> got;
  ASSERT_FALSE(cat.db.ForEachFileInfo(VelmoraDB::FileInfoOrder::kFileId, [&got](FileInfo& f) {
    got.push_back(std::to_string(f.FileId) + ":" + f.Title);
    return Error();
  }));
  const std::string a = std::to_string(cat.idA), b = std::to_string(cat.idB), c = std::to_string(cat.idC);
  EXPECT_EQ(got, (std::vector<std::string>{a + ":title-a", b + ":title-second", b + ":title-b", c + ":title-c"}));
}

TEST(MediaFileReadTest, JoinsLeaveOutFilesWithoutDetailLinkOrKnownType) {
  ReadCatalogue cat;
  SeedFile unlinked, untyped;
  unlinked.n = 4, unlinked.createTime = "2000-01-01 00:00:00";
  untyped.n = 5, untyped.typeId = 9999, untyped.createTime = "2000-01-02 00:00:00";
  int64_t idU = mediatest::InsertMedia(cat.fx, unlinked);
  int64_t idT = mediatest::InsertMedia(cat.fx, untyped);
  mediatest::AddDetail(cat.fx, idT, "t");

  std::vector<FileInfo> all;
  ASSERT_FALSE(cat.db.GetFileInfos(&all));
  ASSERT_EQ(all.size(), 3u);
  for (const FileInfo& f : all) EXPECT_TRUE(f.FileId != idU && f.FileId != idT) << f.FileId;

  FileInfo got;
  bool found = true;
  ASSERT_FALSE(cat.db.GetFileInfoByFileId(idU, &got, &found));
  EXPECT_FALSE(found);
  ASSERT_FALSE(cat.db.GetFileInfoByFileId(idT, &got, &found));
  EXPECT_TRUE(found);
  ASSERT_FALSE(cat.db.IsFileInfoExist(Expected(unlinked, 0).FileMD5, &got, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(got.FileId, idU);
  ASSERT_FALSE(cat.db.GetFileInfoByFileId(424242, &got, &found));
  EXPECT_FALSE(found);
}

TEST(MediaFileReadTest, DigestLookupIsExact) {
  ReadCatalogue cat;
  const std::string md5 = Expected(cat.a, 0).FileMD5;
  std::string lower = md5;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& probe : {lower, md5.substr(0, 31), md5 + " ", std::string("")}) {
    FileInfo got;
    bool found = true;
    ASSERT_FALSE(cat.db.IsFileInfoExist(probe, &got, &found)) << probe;
    EXPECT_FALSE(found) << probe;
    EXPECT_EQ(got.FileId, 0) << probe;
  }
}

TEST(MediaFileReadTest, EmptyCatalogueListsNothing) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  std::vector<FileInfo> all(2);
  ASSERT_FALSE(db.GetFileInfos(&all));
  EXPECT_TRUE(all.empty());
}

TEST(MediaFileReadTest, FailedQueriesReturnTheErrorAndNoRecord) {
  ReadCatalogue cat;
  ASSERT_FALSE(cat.fx.Exec("ALTER TABLE MediaFile RENAME TO Gone"));
  std::vector<FileInfo> all(1);
  Error err = cat.db.GetFileInfos(&all);
  EXPECT_NE(err.message().find("no such table"), std::string::npos) << err.message();
  EXPECT_TRUE(all.empty());
  FileInfo got;
  bool found = true;
  EXPECT_TRUE(cat.db.GetFileInfoByFileId(cat.idA, &got, &found));
  EXPECT_FALSE(found);
  found = true;
  EXPECT_TRUE(cat.db.IsFileInfoExist(Expected(cat.a, 0).FileMD5, &got, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(got.FileId, 0);
}

}  // namespace
