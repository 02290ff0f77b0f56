// The word index: consistent with a full scan of the catalogue after every
// write path (a table of paths: import of a new file, a file moved and
// renamed by an import, a phone's upload, new and known content, title and
// note saved, a second detail, a new creation time, the recycle bin both
// ways, for one file and for many, label links, both deletions), also when
// the writes come while the index is built; the index's own contract
// (writes noted while it builds, the wait's bound); and searches combined
// with dates, labels, the recycle bin, orders, limits and pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/media_test_util.h"
#include "datalayer/wordindex.h"
#include "support/CatalogueFixture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileInfo;
using datalayer::FileSetQuery;
using datalayer::VelmoraDB;
using datalayer::VelmoraDBTestPeer;
using datalayer::WordIndex;
using datalayer::WordRow;

// The longest wait for the index to be built; a test that needs the finished index fails when this
// runs out.
constexpr auto kReady = std::chrono::seconds(30);

// The index as a full scan builds it: every media row with its first detail
// (the lowest link), read statement by statement on the test's own connection.
WordIndex::Entries Scan(testutil::CatalogueFixture& fx) {
  WordIndex::Entries out;
  // An empty table gives 0, so the loop does not run.
  const int64_t last = fx.QueryInt("SELECT IFNULL(MAX(FileId),0) FROM MediaFile");
  for (int64_t id = 1; id <= last; ++id) {
    // Deleted files leave gaps in the ids.
    if (fx.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileId=?", {id}) == 0) continue;
    // A file may have several details. The lowest rowid is its first link, so a detail added later
    // must not change the file's words.
    const int64_t detail =
        fx.QueryInt("SELECT FileDetailId FROM File2FileDetail WHERE FileId=? ORDER BY rowid LIMIT 1", {id});
    // A file without a link, or whose linked detail is gone, stays out of the scan, so the index
    // must not hold it either.
    if (detail == 0 || fx.QueryInt("SELECT COUNT(*) FROM FileDetail WHERE FileDetailId=?", {detail}) == 0) continue;
    WordRow r;
    r.FileId = id;
    r.FileState = fx.QueryInt("SELECT FileState FROM MediaFile WHERE FileId=?", {id});
    r.CreateTime = fx.QueryText("SELECT CreateTime FROM MediaFile WHERE FileId=?", {id});
    r.FileName = fx.QueryText("SELECT FileName FROM MediaFile WHERE FileId=?", {id});
    r.Title = fx.QueryText("SELECT Title FROM FileDetail WHERE FileDetailId=?", {detail});
    r.Sketch = fx.QueryText("SELECT Sketch FROM FileDetail WHERE FileDetailId=?", {detail});
    r.Note = fx.QueryText("SELECT FileDetail FROM FileDetail WHERE FileDetailId=?", {detail});
    std::vector<WordRow> one{r};
    // The texts become words through the index's own AddRows. The scan therefore checks which rows
    // and columns are read, while searches such as krakow for Kraków check how letters are folded.
    WordIndex::AddRows(std::move(one), &out);
  }
  return out;
}

// Compares both ways and returns an empty text when the two agree. The first loop finds files that
// are missing or out of date in the index, the second finds entries whose file has left the
// catalogue. A text is returned so that a failed comparison with "" prints the files concerned.
std::string Differences(const WordIndex::Entries& index, const WordIndex::Entries& scan) {
  std::string d;
  for (const auto& [id, e] : scan) {
    auto it = index.find(id);
    if (it == index.end()) {
      d += "file " + std::to_string(id) + " missing; ";
    } else if (it->second.state != e.state || it->second.createTime != e.createTime ||
               it->second.words != e.words) {
      d += "file " + std::to_string(id) + " has [" + std::to_string(it->second.state) + " " + it->second.createTime +
           " " + it->second.words + "], the scan [" + std::to_string(e.state) + " " + e.createTime + " " + e.words +
           "]; ";
    }
  }
  for (const auto& kv : index) {
    if (!scan.count(kv.first)) d += "file " + std::to_string(kv.first) + " is gone from the catalogue; ";
  }
  return d;
}

// A sample record with its own name, path and content hash. The hash should differ from file to
// file, because the tests later address files by it.
datalayer::MediaFileRecord Record(const std::string& name, const std::string& md5, const std::string& time) {
  datalayer::MediaFileRecord r = mediatest::SampleRecord(md5);
  r.FileName = name;
  r.FilePath = "/" + name;
  r.CreateTime = time;
  return r;
}

// A catalogue whose index is ready before the first write, so tests built on it see writes applied
// to a finished index. The tests that race the build open their own database instead. fx stands
// before db so that it outlives it.
struct WordCatalogue {
  testutil::CatalogueFixture fx;
  VelmoraDB db;
  WordCatalogue() {
    EXPECT_FALSE(db.Init(fx.path()));
    EXPECT_TRUE(db.WaitForWordIndex(kReady));
  }
  int64_t Insert(const std::string& name, const std::string& md5, const std::string& time = "2022-07-01 10:00:00",
                 int64_t label = -1) {
    datalayer::MediaFileRecord r = Record(name, md5, time);
    r.LabelId = label;
    int64_t id = 0;
    Error err = db.InsertFileInfo(r, &id);
    EXPECT_FALSE(err) << err.message();
    return id;
  }
  // Reads the stored detail first and saves it back changed, which updates that detail instead of
  // adding another. A failed ASSERT leaves only this helper; the calling test goes on.
  void SaveDetail(int64_t fileId, const std::string& title, const std::string& note) {
    datalayer::FileDetail d;
    bool found = false;
    ASSERT_FALSE(db.GetFileOfDetailbyFileId(fileId, &d, &found));
    ASSERT_TRUE(found);
    d.Title = title;
    d.FileDetail = note;
    int64_t id = 0;
    ASSERT_FALSE(db.SaveFileOfDetail(d, &id));
  }
  // Keeps the order of the listing, so callers can check the order as well as the files.
  std::vector<int64_t> Search(FileSetQuery q) {
    std::vector<FileInfo> files;
    Error err = db.ListFileSet(q, &files);
    EXPECT_FALSE(err) << err.message();
    std::vector<int64_t> ids;
    for (const FileInfo& f : files) ids.push_back(f.FileId);
    return ids;
  }
  // Ordered by id, so expected answers can be written as ascending ids.
  std::vector<int64_t> Search(const std::string& text) {
    FileSetQuery q;
    q.text = text;
    q.order = datalayer::FileOrder::kId;
    return Search(q);
  }
};

// The steps run in table order on one catalogue, and each starts from what the earlier ones left.
// The search for ferien after the deletion, for example, means something only because an earlier
// step gave the file that name. Moving or dropping a step changes what later ones must answer.
TEST(WordIndexTest, FollowsEveryWritePathAsAFullScanSeesIt) {
  WordCatalogue c;
  const int64_t a = c.Insert("IMG_0001.JPG", "MD5-A");
  const int64_t b = c.Insert("Été à Paris.jpg", "MD5-B", "2021-06-01 09:00:00");
  const int64_t s1 = c.Insert("shared-1.jpg", "MD5-S1");
  const int64_t s2 = c.Insert("shared-2.jpg", "MD5-S2");
  // s2 shares s1's detail (a second link), so DeleteFilesInfo takes both.
  ASSERT_FALSE(c.fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {s2, c.fx.DetailOf(s1)}));
  int64_t dev = 0;
  datalayer::FileLabel device;
  device.LabelName = "Pixel";
  device.LabelUUID = "uuid-1";
  ASSERT_FALSE(c.db.AddDeviceLabel(device, &dev));
  int64_t user = 0;
  datalayer::FileLabel trip;
  trip.LabelName = "Trip";
  ASSERT_FALSE(c.db.AddFileLabel(trip, &user));

  struct Path {
    const char* name;
    std::function<void()> write;
    const char* text;               // a search after the write
    std::vector<int64_t> expected;  // its answer, by id
  };
  // The steps fill these through their reference captures, but the expected lists are copied when
  // the table is built, while both are still 0. Steps that depend on them are therefore given an
  // empty list here and their real answer in the loop below.
  int64_t uploaded = 0, imported = 0;
  const std::vector<Path> paths = {
      {"import of a new file", [&] { imported = c.Insert("Kraków 2019.NEF", "MD5-K"); }, "krakow", {}},
      {"a file moved and renamed by an import",
       [&] {
         // The hash MD5-A picks the file, so row a keeps its id and takes the new name and path.
         // The search in capitals must find it under the new name.
         datalayer::MovedMediaFile m;
         m.RootPathId = 1;
         m.FilePath = "/moved/Ferienhaus.jpg";
         m.FileName = "Ferienhaus.jpg";
         m.ModifyTime = "2022-01-01 00:00:00";
         m.FileMD5 = "MD5-A";
         ASSERT_FALSE(c.db.UpdateFileInfo(m));
       },
       "FERIEN", {a}},
      {"a phone's upload", [&] { uploaded = c.Insert("PXL_20220704.jpg", "MD5-U", "2022-07-04 12:00:00", dev); },
       "pxl", {}},
      {"a phone's upload of known content",
       [&] {
         // The content is that of the phone's upload before, so no new file appears: the uploaded
         // row is renamed and answers to again.
         datalayer::MovedMediaFile m;
         m.RootPathId = 1;
         m.FilePath = "/upload/again.jpg";
         m.FileName = "again.jpg";
         m.FileMD5 = "MD5-U";
         ASSERT_FALSE(c.db.UpdateFileInfo(m));
       },
       "again", {}},
      {"a title and note saved", [&] { c.SaveDetail(b, "Tour Eiffel", "with Zoë and ŁUKASZ"); }, "zoe lukasz", {b}},
      {"the note changed again", [&] { c.SaveDetail(b, "Tour Eiffel", "rain"); }, "zoe", {}},
      {"a second detail, the first one kept",
       [&] {
         // Only the file is named, not a detail, so this adds a second one. The search still has
         // to find eiffel, the title of the first.
         datalayer::FileDetail d;
         d.FileId = b;
         d.Title = "second";
         int64_t id = 0;
         ASSERT_FALSE(c.db.SaveFileOfDetail(d, &id));
       },
       "eiffel", {b}},
      {"a new creation time", [&] { ASSERT_FALSE(c.db.UpdateFileInfoCreateTime("2001-01-01 00:00:00", "MD5-B")); },
       "eiffel", {b}},
      {"to the recycle bin", [&] { ASSERT_FALSE(c.db.SetFileInfoState(b, 0, 2)); }, "eiffel", {}},
      {"back from the recycle bin", [&] { ASSERT_FALSE(c.db.SetFileInfoState(b, 0, 1)); }, "eiffel", {b}},
      {"many files to the recycle bin",
       [&] {
         // Only b carries the title, and as the default search leaves out recycled files its
         // answer is empty.
         int64_t changed = 0;
         ASSERT_FALSE(c.db.SetFilesRecycled({a, b}, true, &changed));
       },
       "eiffel", {}},
      {"many files restored",
       [&] {
         int64_t changed = 0;
         ASSERT_FALSE(c.db.SetFilesRecycled({a, b}, false, &changed));
       },
       "jpg", {}},
      {"a label given and taken",
       [&] {
         // Labels are not part of the words. The step checks that linking and unlinking leave the
         // entries of both files as they were.
         int64_t changed = 0;
         ASSERT_FALSE(c.db.LinkFiles({a, b}, user, true, &changed));
         ASSERT_FALSE(c.db.LinkFiles({b}, user, false, &changed));
       },
       "eiffel", {b}},
      {"a file deleted", [&] {
         // File a was the only one with ferien in its name, so nothing may answer once it is
         // deleted.
         datalayer::FileInfo f;
         bool found = false;
         ASSERT_FALSE(c.db.DeleteFileInfo(a, 0, &f, &found));
       },
       "ferien", {}},
      {"files sharing a detail deleted together", [&] {
         // Both names hold the word shared, so an entry left behind for s2, which goes only
         // through the common detail, would show in the search.
         std::vector<FileInfo> gone;
         ASSERT_FALSE(c.db.DeleteFilesInfo(s1, 0, &gone));
       },
       "shared", {}},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    // An ASSERT that fails inside a step returns from its lambda only, so the comparisons below
    // still run and show the state it left.
    p.write();
    // There is no wait between the write and this comparison: the index has to be up to date by
    // the time the write returns.
    EXPECT_EQ(Differences(VelmoraDBTestPeer::Words(c.db), Scan(c.fx)), "");
    std::vector<int64_t> expected = p.expected;
    if (std::string(p.name) == "import of a new file") expected = {imported};
    if (std::string(p.name) == "a phone's upload") expected = {uploaded};
    if (std::string(p.name) == "a phone's upload of known content") expected = {uploaded};
    // By now a is Ferienhaus.jpg and the upload is again.jpg, and b, s1 and s2 still end in .jpg.
    // The imported Kraków 2019.NEF is the one file without the word.
    if (std::string(p.name) == "many files restored") expected = {a, b, s1, s2, uploaded};
    EXPECT_EQ(c.Search(p.text), expected) << p.text;
  }
}

TEST(WordIndexTest, WritesWhileTheIndexIsBuiltAreNotLost) {
  testutil::CatalogueFixture fx;
  // Enough rows that the build reads several slices.
  ASSERT_FALSE(fx.Exec(
      "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<6000) "
      "INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, ModifyTime, FileState, "
      "FileSize, FileMD5, FilePath, ThumbnailPath) SELECT 2, 0, 'f'||i||'.jpg', '2020-01-01 00:00:00', "
      "'2020-01-01 00:00:00', '2020-01-01 00:00:00', 0, 100, 'MD5-'||i, '/f'||i||'.jpg', '' FROM n; "
      "INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) SELECT FileId, '20200101000000', '20200101000000' "
      "FROM MediaFile; INSERT INTO File2FileDetail(FileId, FileDetailId) SELECT FileId, FileDetailId FROM "
      "FileDetail; INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, "
      "LabelAttr, LabelType, IsCanDel, LabelName) VALUES (5, 0, 1, 1, '', '', 1, 1, 1, 'Third'); "
      "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) SELECT 5, FileId, FileDetailId FROM "
      "File2FileDetail WHERE FileId%3=0; UPDATE MediaFile SET CreateTime='2020-01-'||printf('%02d', 1+FileId%28)||"
      "' 00:00:00'; COMMIT;"));
  VelmoraDB db;
  // The files are seeded before Init and nothing waits after it, so the writes below may meet a
  // build that has read all, some or none of the rows.
  ASSERT_FALSE(db.Init(fx.path()));
  // Writes at once, racing the build: a new file, a title, a deletion.
  int64_t id = 0;
  datalayer::MediaFileRecord r = Record("Neuschwanstein.jpg", "MD5-N", "2022-01-01 00:00:00");
  ASSERT_FALSE(db.InsertFileInfo(r, &id));
  datalayer::FileDetail d;
  bool found = false;
  // File 17 is one of the seeded files. Whether the build reads it before or after the title is
  // saved, the finished index must hold the new title.
  ASSERT_FALSE(db.GetFileOfDetailbyFileId(17, &d, &found));
  d.Title = "Zugspitze";
  int64_t detailId = 0;
  ASSERT_FALSE(db.SaveFileOfDetail(d, &detailId));
  datalayer::FileInfo gone;
  // A slice read before this deletion may still contain file 18; it must not come back when the
  // index is completed.
  ASSERT_FALSE(db.DeleteFileInfo(18, 0, &gone, &found));
  ASSERT_TRUE(db.WaitForWordIndex(kReady));
  EXPECT_EQ(Differences(VelmoraDBTestPeer::Words(db), Scan(fx)), "");
  std::vector<FileInfo> files;
  FileSetQuery q;
  q.text = "zugspitze";
  ASSERT_FALSE(db.ListFileSet(q, &files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].FileId, 17);

  // Words that many files hold, with a label: the same answers as the
  // listings without words (every name holds "jpg"), and those of words that
  // few files hold, as a scan of the names gives them.
  auto ids = [](const std::vector<FileInfo>& fs) {
    std::vector<int64_t> out;
    for (const FileInfo& f : fs) out.push_back(f.FileId);
    return out;
  };
  // Every name holds jpg. The names with f1 are 1 + 10 + 100 + 1000 = 1111 of the 6000 seeded, and
  // 369 of those have an id divisible by 3 and so the label; the deletion of file 18 leaves 368.
  for (const char* word : {"jpg", "f1"}) {
    SCOPED_TRACE(word);
    // A limit of 0 means no limit. With 50, the expected list takes the first 50 matches out of
    // the unlimited listing, so the limit must count matching files and not files looked at.
    for (int64_t limit : {0, 50}) {
      FileSetQuery with;
      with.text = word;
      with.terms = {{5, ""}};
      with.limit = limit;
      // Copied from the query with words, so that label and order stay the same and only the text
      // and the limit differ.
      FileSetQuery without = with;
      without.text.clear();
      without.limit = 0;
      std::vector<FileInfo> a, b;
      ASSERT_FALSE(db.ListFileSet(with, &a));
      ASSERT_FALSE(db.ListFileSet(without, &b));
      std::vector<FileInfo> want;
      for (FileInfo& f : b) {
        if (f.FileName.find(word) != std::string::npos && (limit == 0 || want.size() < 50u)) want.push_back(f);
      }
      EXPECT_EQ(ids(a), ids(want));
      // Two empty lists would also be equal, so this makes sure that something was compared.
      EXPECT_FALSE(a.empty());
    }
    datalayer::FilePageQuery page;
    page.text = word;
    page.labelIds = {5};
    page.limit = 100;
    datalayer::FilePageQuery plain = page;
    plain.text.clear();
    plain.limit = 1000;
    std::vector<datalayer::FileCard> every, got;
    for (;;) {  // every labelled file, page by page
      ASSERT_FALSE(db.ListFilePage(plain, &got));
      every.insert(every.end(), got.begin(), got.end());
      // A short page is the last one. If the last page happens to be full, one more read returns
      // an empty page and ends the loop.
      if (got.size() < 1000u) break;
      // The cursor is the time and the id of the last card. The seeded files share 28 creation
      // times, so the time alone could not tell where inside a group of equal times the next page
      // begins.
      plain.hasCursor = true;
      plain.cursorTime = got.back().CreateTime;
      plain.cursorId = got.back().FileId;
    }
    std::vector<int64_t> want;
    for (const auto& card : every) {
      // 300 files are the three pages of 100 walked below; both words have more labelled files
      // than that.
      if (card.FileName.find(word) != std::string::npos && want.size() < 300u) want.push_back(card.FileId);
    }
    std::vector<int64_t> walked;
    for (int pages = 0; pages < 3; ++pages) {
      ASSERT_FALSE(db.ListFilePage(page, &got));
      for (const auto& card : got) walked.push_back(card.FileId);
      if (got.empty()) break;
      page.hasCursor = true;
      page.cursorTime = got.back().CreateTime;
      page.cursorId = got.back().FileId;
    }
    EXPECT_EQ(walked, want);
    datalayer::FilePageQuery count;
    count.text = word;
    count.labelIds = {5};
    int64_t n = 0, all = 0;
    ASSERT_FALSE(db.CountFilePage(count, &n));
    count.text.clear();
    ASSERT_FALSE(db.CountFilePage(count, &all));
    // Since jpg is in every name, asking for it must not change the count of labelled files.
    if (std::string(word) == "jpg") { EXPECT_EQ(n, all); }
    EXPECT_GT(n, 0);
  }
}

// Works on a WordIndex without a database, so the test itself puts it into each state: building,
// ready and failed.
TEST(WordIndexTest, WhileBuildingWritesAreNotedAndASearchWaitsOnlyItsBound) {
  WordIndex w;
  datalayer::WordQuery q;
  std::vector<int64_t> ids;
  int64_t total = 0;
  w.SetProgress(10, 40);
  // The wait is the behaviour: a search waits out its bound for the build
  // before it answers. Its clock starts after this one, on the same steady
  // clock, so no less than the bound passes here.
  const auto start = std::chrono::steady_clock::now();
  Error err = w.Match(q, std::chrono::milliseconds(50), &ids, &total);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  ASSERT_TRUE(err);
  // The two numbers are those given to SetProgress, so the caller learns how far the build has
  // come.
  EXPECT_EQ(err.message(), "the word index is still being built (10 of 40 files read); try again in a moment");

  // A refresh while building leaves its rows to the build, which reads them again.
  WordRow row;
  row.FileId = 7;
  row.FileName = "late.jpg";
  w.Refreshed({7, 8}, {row});
  // Both ids are noted, also 8, for which no row was passed: a changed file and a vanished one
  // alike have to be read again.
  EXPECT_EQ(w.TakeChanged(), (std::vector<int64_t>{7, 8}));
  // Taking the list empties it, so each noted change is handed out once.
  EXPECT_TRUE(w.TakeChanged().empty());

  // A search waiting for the build is answered once it is installed.
  std::thread install([&w] {
    // The pause gives the search below time to start waiting. If the index is installed first
    // after all, the answer is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WordIndex::Entries e;
    WordRow r;
    r.FileId = 3;
    r.FileName = "Été.jpg";
    r.CreateTime = "2020-01-01 00:00:00";
    WordIndex::AddRows({r}, &e);
    w.Install(std::move(e));
  });
  // The installed name is Été.jpg, so the plain word matches only because AddRows folds case and
  // accents.
  q.words = {"ete"};
  err = w.Match(q, std::chrono::seconds(30), &ids, &total);
  // Joined before the assertion, because a failed ASSERT returns at once and destroying a thread
  // that is still joinable ends the program.
  install.join();
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ids, (std::vector<int64_t>{3}));

  // Once ready, a refresh changes the entries at once; an id without a row leaves.
  row.FileId = 3;
  row.FileName = "Winter.jpg";
  w.Refreshed({3}, {row});
  // A ready index needs no waiting, so a bound of 0 must do. The old word no longer matches, since
  // the refresh replaces the file's words instead of adding to them.
  ASSERT_FALSE(w.Match(q, std::chrono::milliseconds(0), &ids, &total));
  EXPECT_TRUE(ids.empty());
  q.words = {"winter"};
  ASSERT_FALSE(w.Match(q, std::chrono::milliseconds(0), &ids, &total));
  EXPECT_EQ(ids, (std::vector<int64_t>{3}));
  w.Refreshed({3}, {});
  ASSERT_FALSE(w.Match(q, std::chrono::milliseconds(0), &ids, &total));
  EXPECT_TRUE(ids.empty());

  WordIndex failed;
  failed.Failed("file is encrypted or is not a database");
  // After a failed build the answer is an error that carries the cause, not the message that asks
  // for another try.
  err = failed.Match(q, std::chrono::seconds(30), &ids, &total);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "the word index is not available: file is encrypted or is not a database");
}

TEST(WordIndexTest, WordsCombineWithDatesLabelsTheBinOrdersAndPages) {
  WordCatalogue c;
  int64_t trip = 0;
  datalayer::FileLabel l;
  l.LabelName = "Trip";
  ASSERT_FALSE(c.db.AddFileLabel(l, &trip));
  int64_t other = 0;
  l.LabelName = "Other";
  ASSERT_FALSE(c.db.AddFileLabel(l, &other));
  // Beach photos over three days, every other one with the label, one recycled.
  std::vector<int64_t> beach;
  // File 4, for example, is dated 2022-08-02 14:00:00 and has the label. Each of the three days
  // gets four files, and no two of the twelve share a time.
  for (int i = 0; i < 12; ++i) {
    const std::string day = "2022-08-0" + std::to_string(1 + i % 3);
    beach.push_back(c.Insert("beach-" + std::to_string(i) + ".jpg", "MD5-B" + std::to_string(i),
                             day + " 1" + std::to_string(i % 10) + ":00:00", i % 2 == 0 ? trip : -1));
  }
  // The name does not hold the word, only the note saved next does, so this file checks that
  // searches reach the notes.
  const int64_t town = c.Insert("town.jpg", "MD5-T", "2022-08-01 08:00:00", trip);
  c.SaveDetail(town, "Strand", "beach nearby");
  int64_t changed = 0;
  // Files 4 and 0 are the special ones in the expectations below: 4 is in the recycle bin, and 0
  // alone has both labels.
  ASSERT_FALSE(c.db.SetFilesRecycled({beach[4]}, true, &changed));
  ASSERT_FALSE(c.db.LinkFiles({beach[0]}, other, true, &changed));

  // The same answers as the listing without words, filtered by a scan.
  FileSetQuery q;
  // Labelled files from the second day on are 2, 4, 8 and 10. File 4 is recycled, so 2, 8 and 10
  // remain; the town photo is from the first day and falls out.
  q.text = "BEACH";
  q.terms = {{trip, ""}};
  q.from = "2022-08-02";
  std::vector<int64_t> got = c.Search(q);
  FileSetQuery plain = q;
  plain.text.clear();
  std::vector<FileInfo> all;
  ASSERT_FALSE(c.db.ListFileSet(plain, &all));
  std::vector<int64_t> want;
  for (const FileInfo& f : all) {
    // The scan looks at name and note, since the index holds the words of both.
    if (f.FileName.find("beach") != std::string::npos || f.FileDetail.find("beach") != std::string::npos) {
      want.push_back(f.FileId);
    }
  }
  EXPECT_EQ(got, want);
  EXPECT_FALSE(got.empty());

  // Every label by default, at least one with `any`.
  q = FileSetQuery();
  q.text = "beach";
  q.terms = {{trip, ""}, {other, ""}};
  q.order = datalayer::FileOrder::kId;
  EXPECT_EQ(c.Search(q), (std::vector<int64_t>{beach[0]}));
  q.any = true;
  // File 0 is linked to both labels and must still be listed once. File 4 is missing because it is
  // recycled.
  EXPECT_EQ(c.Search(q), (std::vector<int64_t>{beach[0], beach[2], beach[6], beach[8], beach[10], town}));
  // The recycled file only when asked.
  q = FileSetQuery();
  q.text = "beach-4";
  EXPECT_TRUE(c.Search(q).empty());
  q.recycled = datalayer::RecycledFiles::kOnly;
  EXPECT_EQ(c.Search(q), (std::vector<int64_t>{beach[4]}));
  // Orders and limits.
  q = FileSetQuery();
  q.text = "beach";
  q.limit = 3;
  std::vector<FileInfo> newest;
  ASSERT_FALSE(c.db.ListFileSet(q, &newest));
  ASSERT_EQ(newest.size(), 3u);
  // Without an order set, the newest files come first; equal times would be allowed.
  for (size_t i = 1; i < newest.size(); ++i) EXPECT_GE(newest[i - 1].CreateTime, newest[i].CreateTime);
  // The limit has to apply after sorting by name. Taking the two newest files first would leave
  // beach-8 and beach-5.
  q.order = datalayer::FileOrder::kName;
  q.limit = 2;
  std::vector<FileInfo> byName;
  ASSERT_FALSE(c.db.ListFileSet(q, &byName));
  ASSERT_EQ(byName.size(), 2u);
  EXPECT_EQ(byName[0].FileName, "beach-0.jpg");
  EXPECT_EQ(byName[1].FileName, "beach-1.jpg");

  // The gallery's pages, walked by cursor, and its count, with and without a label.
  for (bool withLabel : {false, true}) {
    SCOPED_TRACE(withLabel ? "with the label" : "without a label");
    datalayer::FilePageQuery p;
    p.text = "beach";
    if (withLabel) p.labelIds = {trip};
    p.limit = 4;
    std::vector<int64_t> walked;
    // Without a label 12 files match: three full pages, then an empty one that ends the walk. With
    // it there are 6, a page of 4 and one of 2. The bound of 10 pages stops a cursor that does not
    // advance.
    for (int pages = 0; pages < 10; ++pages) {
      std::vector<datalayer::FileCard> cards;
      ASSERT_FALSE(c.db.ListFilePage(p, &cards));
      for (const auto& card : cards) walked.push_back(card.FileId);
      if (cards.size() < 4) break;
      p.hasCursor = true;
      p.cursorTime = cards.back().CreateTime;
      p.cursorId = cards.back().FileId;
    }
    datalayer::FilePageQuery plainPage;
    if (withLabel) plainPage.labelIds = {trip};
    // More than the catalogue holds, so a single page returns every file to compare with.
    plainPage.limit = 1000;
    std::vector<datalayer::FileCard> every;
    ASSERT_FALSE(c.db.ListFilePage(plainPage, &every));
    std::vector<int64_t> expected;
    for (const auto& card : every) {
      // The town photo is picked by its id because the word stands in its note and not in its
      // name.
      if (card.FileName.find("beach") != std::string::npos || card.FileId == town) expected.push_back(card.FileId);
    }
    EXPECT_EQ(walked, expected);
    datalayer::FilePageQuery countQ;
    countQ.text = "beach";
    if (withLabel) countQ.labelIds = {trip};
    int64_t n = 0;
    ASSERT_FALSE(c.db.CountFilePage(countQ, &n));
    EXPECT_EQ(n, static_cast<int64_t>(expected.size()));
  }

  // A refused text is the listing's error.
  q = FileSetQuery();
  // 2000 bytes exceed the limit of 1024 named in the message. The text is refused with an error
  // instead of being cut or answered with an empty list.
  q.text = std::string(2000, 'x');
  std::vector<FileInfo> none;
  Error err = c.db.ListFileSet(q, &none);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "ListFileSet: the search text is longer than 1024 bytes");
}

// Many files holding the words (more than the id lookups serve), with labels
// linked to some of them, one label linked twice to some files, and files in
// the recycle bin: the gallery's pages walked by cursor, its count and the
// listing with words answer what the seeded rows say, for every label, any
// label and none.
TEST(WordIndexTest, ManyMatchingFilesWithLabelsAnswerAsTheRowsSay) {
  // Of the 5000 files 4500 are named shot, and 265 of these are recycled, so the case without a
  // label expects 4235.
  constexpr int kFiles = 5000;
  testutil::CatalogueFixture fx;
  // File i (its id) is named "shot-i.jpg", or "other-i.jpg" when i%10 is 0,
  // is recycled when i%17 is 0, has label 5 when i%3 is 0 (twice when i%9 is
  // 0) and label 6 when i%4 is 0.
  ASSERT_FALSE(fx.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(kFiles) +
      ") INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, ModifyTime, FileState, "
      "FileSize, FileMD5, FilePath, ThumbnailPath) SELECT 2, 0, CASE WHEN i%10=0 THEN 'other-' ELSE 'shot-' END "
      "|| i || '.jpg', '2020-01-01 00:00:00', printf('2021-%02d-%02d 10:00:00', 1+i%12, 1+i%28), "
      "printf('2021-%02d-%02d 10:00:00', 1+i%12, 1+i%28), CASE WHEN i%17=0 THEN 2 ELSE 0 END, 100, "
      "printf('%032d', i), '/f' || i, '/' || i || '.png' FROM n"));
  // Inserted in file order, so that detail ids run in step with file ids; the label links below
  // write FileId into both columns.
  ASSERT_FALSE(fx.Exec("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) SELECT FileId, '20200101000000', "
                       "'20200101000000' FROM MediaFile ORDER BY FileId"));
  ASSERT_FALSE(fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) SELECT FileId, FileDetailId FROM "
                       "FileDetail ORDER BY FileId"));
  fx.AddLabel(5, 0, 1, "Five");
  fx.AddLabel(6, 0, 1, "Six");
  // The second SELECT links label 5 again to the files divisible by 9. Counts and pages must still
  // take such a file once.
  ASSERT_FALSE(fx.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) SELECT 5, FileId, FileId FROM "
                       "MediaFile WHERE FileId%3=0 UNION ALL SELECT 5, FileId, FileId FROM MediaFile WHERE "
                       "FileId%9=0 UNION ALL SELECT 6, FileId, FileId FROM MediaFile WHERE FileId%4=0"));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  ASSERT_TRUE(db.WaitForWordIndex(kReady));

  struct Case {
    const char* what;
    std::vector<int64_t> labels;
    bool any;
    bool recycled;
  };
  // Labels 5 and 6 are asked for in both orders under any, because the order of the labels must
  // not change the answer.
  const Case cases[] = {
      {"no label", {}, false, false},
      {"label 5", {5}, false, false},
      {"labels 5 and 6", {5, 6}, false, false},
      {"label 5 or 6", {5, 6}, true, false},
      {"label 6 or 5", {6, 5}, true, false},
      {"label 5, recycled", {5}, false, true},
  };
  // Repeats the time formula of the seeding statement and has to change with it. File 13, for
  // example, gets 2021-02-14 10:00:00 on both sides.
  const auto timeOf = [](int64_t i) {
    char t[32];
    std::snprintf(t, sizeof t, "2021-%02d-%02d 10:00:00", static_cast<int>(1 + i % 12), static_cast<int>(1 + i % 28));
    return std::string(t);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> want;
    for (int64_t i = 1; i <= kFiles; ++i) {
      const bool five = i % 3 == 0, six = i % 4 == 0;
      // With no labels, some would stay false, so the empty list is handled on its own below and
      // lets every file through.
      bool every = true, some = false;
      for (int64_t l : c.labels) {
        const bool has = l == 5 ? five : six;
        every = every && has;
        some = some || has;
      }
      const bool label = c.labels.empty() || (c.any ? some : every);
      // File 12 has both labels and is expected in every case but the recycled one. File 51 has
      // label 5 and is divisible by 17, so it is expected only there.
      if (i % 10 != 0 && (i % 17 == 0) == c.recycled && label) want.push_back(i);
    }
    // Newest first, and the higher id first among equal times. Months and days together give only
    // 84 different times for 5000 files, about 60 files each, so a page may well end inside such a
    // group.
    std::sort(want.begin(), want.end(), [&](int64_t a, int64_t b) {
      const std::string ta = timeOf(a), tb = timeOf(b);
      return ta != tb ? ta > tb : a > b;
    });

    datalayer::FilePageQuery p;
    p.text = "SHOT";
    p.labelIds = c.labels;
    p.anyLabel = c.any;
    p.recycled = c.recycled;
    // Starts at -1, which no count can be, so a count that was never written shows.
    int64_t n = -1;
    ASSERT_FALSE(db.CountFilePage(p, &n));
    EXPECT_EQ(n, static_cast<int64_t>(want.size()));
    p.limit = 700;
    std::vector<int64_t> walked;
    // The largest case, 4235 files, takes six full pages of 700 and one of 35, well within the
    // bound of 20.
    for (int pages = 0; pages < 20; ++pages) {
      std::vector<datalayer::FileCard> cards;
      ASSERT_FALSE(db.ListFilePage(p, &cards));
      for (const auto& card : cards) walked.push_back(card.FileId);
      if (cards.size() < 700) break;
      p.hasCursor = true;
      p.cursorTime = cards.back().CreateTime;
      p.cursorId = cards.back().FileId;
    }
    EXPECT_EQ(walked, want);

    FileSetQuery q;
    q.text = "shot";
    for (int64_t l : c.labels) q.terms.push_back({l, ""});
    q.any = c.any;
    q.recycled = c.recycled ? datalayer::RecycledFiles::kOnly : datalayer::RecycledFiles::kLeaveOut;
    std::vector<FileInfo> files;
    ASSERT_FALSE(db.ListFileSet(q, &files));
    std::vector<int64_t> listed;
    for (const FileInfo& f : files) listed.push_back(f.FileId);
    // Compared without sorting: the listing's default order must be the same as that of the
    // gallery's pages.
    EXPECT_EQ(listed, want);
  }
}

// Writers of every kind and searchers side by side, the build racing them at
// first: no search fails, and afterwards the index is what a scan reads.
TEST(WordIndexConcurrency, SearchesAndWritesSideBySideEndAsAScanSeesIt) {
  testutil::CatalogueFixture fx;
  for (int i = 0; i < 50; ++i) fx.AddFile("2021-01-01 00:00:00", 0, "SEED-" + std::to_string(i));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  constexpr int kWriters = 3, kRounds = 12;
  // Tells the searcher when the last writer has finished, so that searches run for as long as
  // there are writes.
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it while the threads run; it also
    // keeps the names and hashes of the writers apart.
    threads.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        const std::string n = std::to_string(w) + "-" + std::to_string(r);
        int64_t id = 0;
        datalayer::MediaFileRecord rec = Record("Sée " + n + ".jpg", "MD5-" + n, "2022-01-01 00:00:00");
        // Failures are counted and not asserted. An ASSERT would leave the lambda before
        // writersLeft is lowered, and the searcher would never stop.
        if (db.InsertFileInfo(rec, &id)) ++failures;
        datalayer::FileDetail d;
        bool found = false;
        if (db.GetFileOfDetailbyFileId(id, &d, &found) || !found) ++failures;
        d.Title = "Titre " + n;
        int64_t detailId = 0;
        if (db.SaveFileOfDetail(d, &detailId)) ++failures;
        int64_t changed = 0;
        // Runs in rounds 0, 3, 6 and 9, so besides its own file each writer recycles the files 1,
        // 4, 7 and 10. All writers share these ids, which makes them write to the same rows.
        if (r % 3 == 0 && db.SetFilesRecycled({id, 1 + r}, true, &changed)) ++failures;
        // Runs in rounds 1, 5 and 9. In round 9 the file has just been recycled, so a deletion out
        // of the bin is covered too.
        if (r % 4 == 1) {
          datalayer::FileInfo gone;
          if (db.DeleteFileInfo(id, 0, &gone, &found)) ++failures;
        }
      }
      --writersLeft;
    });
  }
  threads.emplace_back([&] {
    while (writersLeft.load() > 0) {
      FileSetQuery q;
      // The word see comes from the name, written Sée, and titre from the title saved later, so a
      // new file matches only after both of its writes.
      q.text = "see titre";
      std::vector<FileInfo> files;
      // An error counts as a failure here also while the index is being built, so a search that
      // comes too early has to wait for it and not give up.
      if (db.ListFileSet(q, &files)) ++failures;
      datalayer::FilePageQuery p;
      p.text = "jpg";
      int64_t n = 0;
      if (db.CountFilePage(p, &n)) ++failures;
    }
  });
  // The scan reads the catalogue in many separate statements, so the writers must have finished
  // before it starts, or it would mix different states.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_TRUE(db.WaitForWordIndex(kReady));
  EXPECT_EQ(Differences(VelmoraDBTestPeer::Words(db), Scan(fx)), "");
}

}  // namespace
