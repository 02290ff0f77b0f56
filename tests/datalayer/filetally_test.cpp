// The file tally (months and label counts read together) answers what the
// engine's own statements answer, on a catalogue with the awkward rows a
// file written by other programs may hold: recycled files with links, files
// with two details or none, a file linked twice to one label, links to files
// that are gone or with ids that are no numbers, details in no link, device
// labels, times that are empty, short, not ASCII or blobs, ids far apart; and again
// after each kind of change the clients make.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/media_test_util.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::kDeviceParentId;
using datalayer::kFirstDeviceLabelId;
using datalayer::kRecycleBinId;
using datalayer::kRootLabelId;
using datalayer::kUnlabelledParentId;

// The statements the counts were read with, one at a time.
std::string MonthsByStatement(testutil::CatalogueFixture& fx) {
  return fx.QueryText(
      "SELECT group_concat(M || ':' || N, ',') FROM (SELECT IFNULL(substr(CreateTime,1,7),'') AS M, COUNT(*) AS N "
      "FROM MediaFile WHERE FileState!=2 GROUP BY substr(CreateTime,1,7) ORDER BY substr(CreateTime,1,7) DESC)");
}

std::map<int64_t, int64_t> LabelsByStatement(testutil::CatalogueFixture& fx) {
  std::map<int64_t, int64_t> counts;
  const std::string each = fx.QueryText(
      "SELECT group_concat(I || ':' || N, ',') FROM (SELECT L.FileLabelId AS I, COUNT(DISTINCT L.FileId) AS N FROM "
      "File2Label L JOIN MediaFile A ON A.FileId=L.FileId WHERE A.FileState!=2 GROUP BY L.FileLabelId)");
  for (size_t at = 0; at < each.size();) {
    size_t comma = each.find(',', at);
    if (comma == std::string::npos) comma = each.size();
    const std::string pair = each.substr(at, comma - at);
    const size_t colon = pair.find(':');
    counts[std::stoll(pair.substr(0, colon))] = std::stoll(pair.substr(colon + 1));
    at = comma + 1;
  }
  counts[kRootLabelId] = fx.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileState!=2");
  counts[kRecycleBinId] = fx.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileState=2");
  counts[kUnlabelledParentId] = fx.QueryInt(
      "SELECT COUNT(*) FROM MediaFile A WHERE A.FileState!=2 AND EXISTS (SELECT 1 FROM File2FileDetail U "
      "WHERE U.FileId=A.FileId AND NOT EXISTS (SELECT 1 FROM File2Label L WHERE L.FileDetailId=U.FileDetailId))");
  counts[kDeviceParentId] = fx.QueryInt(
      "SELECT COUNT(DISTINCT L.FileId) FROM File2Label L JOIN MediaFile A ON A.FileId=L.FileId WHERE "
      "A.FileState!=2 AND L.FileLabelId>=? AND L.FileLabelId<?",
      {datalayer::kFirstDeviceLabelId, datalayer::kDeviceLabelEnd});
  return counts;
}

std::string Text(const std::vector<datalayer::MonthCount>& months) {
  std::string s;
  for (const auto& m : months) s += (s.empty() ? "" : ",") + m.Month + ":" + std::to_string(m.Count);
  return s;
}

struct Awkward {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  std::vector<std::pair<int64_t, int64_t>> files;  // {FileId, first FileDetailId}
  int64_t holiday = 0, beach = 0, phone = kFirstDeviceLabelId;

  Awkward() {
    const char* times[] = {"2019-06-01 10:00:00", "2019-06-02 10:00:00", "2022-07-01 10:00:00",
                           "2022-07-09 10:00:00", "", "2019", "Ünïcødé-Zeit", "Ünïcødé-Zone",
                           "2019-06-30 23:59:59", "2001-01-01 00:00:00"};
    const int64_t states[] = {0, 2, 1, 0, 0, 2, 0, 0, 1, 2};
    for (int i = 0; i < 10; ++i) {
      mediatest::SeedFile s;
      s.n = i + 1;
      s.createTime = times[i];
      s.state = states[i];
      s.md5 = "MD5-" + std::to_string(i);
      const int64_t id = mediatest::InsertMedia(fx, s);
      // File 8 has no detail at all; file 3 has a second one, in no link.
      files.push_back({id, i == 8 ? 0 : mediatest::AddDetail(fx, id, std::to_string(i))});
      if (i == 3) mediatest::AddDetail(fx, id, "second");
    }
    // A file far above the others' ids.
    EXPECT_FALSE(fx.Exec("INSERT INTO MediaFile(FileId, FileTypeId, CreateTime, FileMD5) VALUES "
                         "(9000000000, 2, '2022-07-15 08:00:00', 'MD5-far')"));
    files.push_back({9000000000, mediatest::AddDetail(fx, 9000000000, "far")});
    // Times stored as blobs, one in the recycle bin.
    EXPECT_FALSE(fx.Exec("INSERT INTO MediaFile(FileTypeId, CreateTime, FileMD5, FileState) VALUES "
                         "(2, X'323031392D30362D3031', 'MD5-blob', 0), (2, X'C39C', 'MD5-blob2', 2)"));
    // A detail that belongs to no file, linked below.
    const int64_t stray = mediatest::AddDetail(fx, 999, "stray", /*link=*/false);
    EXPECT_FALSE(db.Init(fx.path()));
    holiday = 1;
    beach = 2;
    fx.AddLabel(holiday, 0, 0, "Holiday");
    fx.AddLabel(beach, holiday, 0, "Beach");
    fx.AddLabel(phone, kDeviceParentId, 0, "Phone");
    auto link = [this](int64_t label, int i) { mediatest::LinkLabel(fx, label, files[i].first, files[i].second); };
    for (int i : {0, 1, 2, 3, 10}) link(holiday, i);
    link(holiday, 0);  // the same file twice
    for (int i : {2, 5, 6}) link(beach, i);
    for (int i : {0, 6, 9}) link(phone, i);
    mediatest::LinkLabel(fx, beach, 4242, stray);  // a file that is gone
    EXPECT_FALSE(fx.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (1,'x',?)",
                         {files[7].second}));  // names a detail, and a file by no number
    mediatest::LinkLabel(fx, beach, files[8].first, 0);  // the detail-less file, by its id
  }

  void ExpectSameAsStatements(const std::string& after) {
    datalayer::FileTally t;
    Error err = db.GetFileTally(&t);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(Text(t.Months), MonthsByStatement(fx)) << after;
    std::map<int64_t, int64_t> expected = LabelsByStatement(fx);
    std::map<int64_t, int64_t> counts;
    err = db.GetLabelFileCounts(&counts);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(counts, expected) << after;
    expected.erase(kUnlabelledParentId);  // the sidebar's tally does not count it
    EXPECT_EQ(t.LabelFiles, expected) << after;
  }
};

TEST(FileTallyTest, AnswersAsTheStatementsDoAfterEveryKindOfChange) {
  Awkward c;
  // A few values read by hand, so that the reference itself is pinned.
  datalayer::FileTally t;
  ASSERT_FALSE(c.db.GetFileTally(&t));
  // Months by characters, in byte order, newest first; "2019" only recycled.
  EXPECT_EQ(Text(t.Months), "2019-06:1,Ünïcødé:2,2022-07:3,2019-06:2,:1");  // the blob first
  EXPECT_EQ(t.LabelFiles[kRootLabelId], 9);
  EXPECT_EQ(t.LabelFiles[kRecycleBinId], 4);
  EXPECT_EQ(t.LabelFiles[c.holiday], 4);  // files 0, 2, 3, 10: 1 is recycled, 0 linked twice
  EXPECT_EQ(t.LabelFiles[c.beach], 3);    // files 2, 6 and the detail-less 8; 5 recycled, 4242 gone
  EXPECT_EQ(t.LabelFiles[kDeviceParentId], 2);
  std::map<int64_t, int64_t> counts;
  ASSERT_FALSE(c.db.GetLabelFileCounts(&counts));
  EXPECT_EQ(counts[kUnlabelledParentId], 2);  // 3 (its second detail) and 4; 8 has no detail
  EXPECT_EQ(counts[c.holiday], 4);

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"trash", [&] { int64_t n; ASSERT_FALSE(c.db.SetFilesRecycled({c.files[0].first, c.files[6].first}, true, &n)); }},
      {"restore", [&] { int64_t n; ASSERT_FALSE(c.db.SetFilesRecycled({c.files[1].first}, false, &n)); }},
      {"tag", [&] { int64_t n; ASSERT_FALSE(c.db.LinkFiles({c.files[4].first, c.files[7].first}, c.beach, true, &n)); }},
      {"untag", [&] { int64_t n; ASSERT_FALSE(c.db.LinkFiles({c.files[2].first}, c.holiday, false, &n)); }},
      {"label deleted", [&] { ASSERT_FALSE(c.db.DeleteFileLabels({c.beach})); }},
      {"file deleted",
       [&] {
         datalayer::FileInfo f;
         bool found = false;
         ASSERT_FALSE(c.db.DeleteFileInfo(c.files[3].first, 0, &f, &found));
         EXPECT_TRUE(found);
       }},
      {"file added",
       [&] {
         int64_t id = 0;
         ASSERT_FALSE(c.db.InsertFileInfo(mediatest::SampleRecord("MD5-new"), &id));
       }},
  };
  for (const auto& [name, change] : changes) {
    change();
    c.ExpectSameAsStatements(name);
  }
}

TEST(FileTallyTest, EmptyCatalogueCountsOnlyTheFixedRows) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  datalayer::FileTally t;
  ASSERT_FALSE(db.GetFileTally(&t));
  EXPECT_TRUE(t.Months.empty());
  std::map<int64_t, int64_t> fixed = {
      {kRootLabelId, 0}, {kUnlabelledParentId, 0}, {kDeviceParentId, 0}, {kRecycleBinId, 0}};
  EXPECT_EQ(LabelsByStatement(fx), fixed);
  std::map<int64_t, int64_t> counts;
  ASSERT_FALSE(db.GetLabelFileCounts(&counts));
  EXPECT_EQ(counts, fixed);
  fixed.erase(kUnlabelledParentId);
  EXPECT_EQ(t.LabelFiles, fixed);
}

}  // namespace
