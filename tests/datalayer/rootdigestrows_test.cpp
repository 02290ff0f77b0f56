// The rows of a root read at once for the import (GetRootDigestRows): each
// digest's row is the one the lookup by digest answers, and only when that
// row lies below the root; and the notes of changed rows (RowChanges) that
// every changing operation leaves while an import watches.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "media_test_util.h"

namespace {

using datalayer::FileInfo;
using datalayer::RootDigestRows;
using datalayer::VelmoraDB;
using mediatest::Expected;
using mediatest::SeedFile;
using testutil::CatalogueFixture;

const std::string kShared = "AAAA0000000000000000000000000001";  // in both roots, first in root 2
const std::string kTwice = "BBBB0000000000000000000000000002";   // twice in root 1
const std::string kAlone = "CCCC0000000000000000000000000003";
const std::string kLost = "DDDD0000000000000000000000000004";  // under a root id no cache entry has

struct DigestCatalogue {
  CatalogueFixture fx;
  VelmoraDB db;
  mediatest::MediaCalls calls{db};
  std::vector<int64_t> ids;

  DigestCatalogue() {
    mediatest::AddRootRow(fx, "/srv/photos", "/srv/thumbs");
    mediatest::AddRootRow(fx, "/srv/more/", "/t2/");
    const std::pair<int64_t, std::string> rows[] = {{2, kShared}, {1, kTwice}, {1, kShared},
                                                    {1, kTwice},  {1, kAlone}, {77, kLost}};
    int64_t n = 1;
    for (const auto& [root, md5] : rows) {
      SeedFile s;
      s.n = n++;
      s.rootId = root;
      s.md5 = md5;
      ids.push_back(mediatest::InsertMedia(fx, s));
      mediatest::AddDetail(fx, ids.back(), std::to_string(s.n));
    }
    EXPECT_FALSE(db.Init(fx.path()));
    (void)db.WaitForWordIndex(std::chrono::seconds(30));
  }
};

// For every digest of the catalogue: the rows of a root hold it exactly when
// the lookup answers a row of that root, and then with the lookup's id, size
// and full paths.
TEST(RootDigestRowsTest, EachRowIsTheOneTheLookupAnswers) {
  DigestCatalogue cat;
  for (int64_t root : {1, 2}) {
    RootDigestRows rows;
    ASSERT_FALSE(cat.db.GetRootDigestRows(root, &rows));
    size_t answered = 0;
    for (const std::string& md5 : {kShared, kTwice, kAlone, kLost}) {
      FileInfo rec;
      bool found = false;
      ASSERT_FALSE(cat.db.IsFileInfoExist(md5, &rec, &found));
      ASSERT_TRUE(found);
      auto it = rows.byDigest.find(md5);
      if (rec.RootPathId != root) {
        EXPECT_EQ(it, rows.byDigest.end()) << root << " " << md5;
        continue;
      }
      ++answered;
      ASSERT_NE(it, rows.byDigest.end()) << root << " " << md5;
      EXPECT_EQ(it->second.FileId, rec.FileId) << md5;
      EXPECT_EQ(it->second.FileSize, rec.FileSize) << md5;
      EXPECT_EQ(rows.RFilePath + it->second.FilePath, rec.FilePath) << md5;
      EXPECT_EQ(rows.RThumbnailPath + it->second.ThumbnailPath, rec.ThumbnailPath) << md5;
    }
    EXPECT_EQ(rows.byDigest.size(), answered) << root;
  }
  RootDigestRows one;
  ASSERT_FALSE(cat.db.GetRootDigestRows(1, &one));
  EXPECT_EQ(one.byDigest.size(), 2u);  // kTwice by its first row, kAlone
  EXPECT_EQ(one.byDigest.at(kTwice).FileId, cat.ids[1]);
  EXPECT_EQ(one.RFilePath, "/srv/photos");
  // A root the cache does not hold answers no rows.
  RootDigestRows lost;
  ASSERT_FALSE(cat.db.GetRootDigestRows(77, &lost));
  EXPECT_TRUE(lost.byDigest.empty());
}

TEST(RootDigestRowsTest, AFailedReadAnswersItsErrorAndNoRows) {
  DigestCatalogue cat;
  ASSERT_FALSE(cat.fx.Exec("ALTER TABLE MediaFile RENAME TO Gone"));
  RootDigestRows rows;
  Error err = cat.db.GetRootDigestRows(1, &rows);
  EXPECT_NE(err.message().find("no such table"), std::string::npos) << err.message();
  EXPECT_TRUE(rows.byDigest.empty());
}

// Each operation that changes or deletes media-file rows notes them while a
// run watches, and each change of the root paths counts up the epoch.
TEST(RootDigestRowsTest, ChangingOperationsNoteTheirRows) {
  using Cat = DigestCatalogue;
  struct Case {
    const char* name;
    std::function<Error(Cat&)> op;
    int idIndex;         // the row noted by id (-1: none)
    std::string digest;  // the digest noted (empty: none)
    bool roots;          // the epoch counts up
  };
  const std::string when = "2001-01-01 00:00:00";
  const Case cases[] = {
      {"delete one", [](Cat& c) { return c.calls.DeleteOne(c.ids[4]); }, 4, "", false},
      {"delete with its details", [](Cat& c) { return c.calls.DeleteMany(c.ids[3]); }, 3, "", false},
      {"move", [](Cat& c) { return c.db.UpdateFileInfo(mediatest::EmptyMove(kAlone)); }, -1, kAlone, false},
      {"create time by digest", [&](Cat& c) { return c.db.UpdateFileInfoCreateTime(when, kTwice); }, -1, kTwice,
       false},
      {"mend",
       [&](Cat& c) {
         datalayer::MediaFileMended done;
         return c.db.MendFileInfo({.FileId = c.ids[2], .DatedBy = "x", .CreateTime = when}, &done);
       },
       2, "", false},
      {"state", [](Cat& c) { return c.db.SetFileInfoState(c.ids[1], 0, 2); }, 1, "", false},
      {"recycle",
       [](Cat& c) {
         int64_t changed = 0;
         return c.db.SetFilesRecycled({c.ids[0]}, true, &changed);
       },
       0, "", false},
      {"root folder", [](Cat& c) { return c.db.UpdateFileRootPath(1, "/x", "/y"); }, -1, "", true},
      {"root deleted", [](Cat& c) { return c.db.DeleteFileRootPath(2); }, -1, "", true},
      {"roots read again", [](Cat& c) { return c.db.Refesh(); }, -1, "", true},
      {"a row added", [](Cat& c) { return c.calls.Insert(-1); }, -1, "", false},
  };
  for (const Case& c : cases) {
    // Outside a run nothing is noted.
    Cat unwatched;
    ASSERT_FALSE(c.op(unwatched)) << c.name;
    for (int64_t id : unwatched.ids) EXPECT_FALSE(unwatched.db.Changes().Changed(id, "")) << c.name;
    EXPECT_FALSE(unwatched.db.Changes().Changed(0, c.digest)) << c.name;

    Cat cat;
    datalayer::RowChanges& changes = cat.db.Changes();
    changes.Watch();
    const uint64_t epoch = changes.RootEpoch();
    ASSERT_FALSE(c.op(cat)) << c.name;
    for (size_t i = 0; i < cat.ids.size(); ++i)
      EXPECT_EQ(changes.Changed(cat.ids[i], ""), static_cast<int>(i) == c.idIndex) << c.name << " row " << i;
    for (const std::string& md5 : {kShared, kTwice, kAlone, kLost})
      EXPECT_EQ(changes.Changed(0, md5), md5 == c.digest) << c.name << " " << md5;
    EXPECT_EQ(changes.RootEpoch() != epoch, c.roots) << c.name;
    changes.Unwatch();
    EXPECT_FALSE(changes.Changed(c.idIndex >= 0 ? cat.ids[c.idIndex] : 0, c.digest)) << c.name;
  }
}

}  // namespace
