// File-label links and the search by creation time and labels.
#include <gtest/gtest.h>

#include <algorithm>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::FileLabel;
using datalayer::VelmoraDB;

std::vector<int64_t> Sorted(const std::vector<int32_t>& v) {
  std::vector<int64_t> out(v.begin(), v.end());
  std::sort(out.begin(), out.end());
  return out;
}

class LabelLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.AddLabel(5, 0, 0, "five");
    fx_.AddLabel(7, 0, 0, "seven");
    a_ = fx_.AddFile("2018-01-01 00:00:00");
    b_ = fx_.AddFile("2018-01-01 23:59:59", 2);  // recycled
    c_ = fx_.AddFile("2018-01-02 12:00:00");
    d_ = fx_.AddFile("2018-01-03 08:00:00");
    ASSERT_FALSE(db_.Init(fx_.path()));
  }
  testutil::CatalogueFixture fx_;
  VelmoraDB db_;
  int64_t a_, b_, c_, d_;
};

TEST_F(LabelLinkTest, LinksAreAddedOnceListedAndRemoved) {
  int64_t da = fx_.DetailOf(a_);
  ASSERT_FALSE(db_.SaveFileLabelRelate(a_, da, 5));
  ASSERT_FALSE(db_.SaveFileLabelRelate(a_, da, 7));
  ASSERT_FALSE(db_.SaveFileLabelRelate(a_, da, 5));       // already linked
  ASSERT_FALSE(db_.SaveFileLabelRelate(c_, da, 5));       // same label and detail: linked
  ASSERT_FALSE(db_.SaveFileLabelRelate(a_, da, 999999));  // no such label: stored anyway
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM File2Label"), 3);

  std::vector<FileLabel> labels;
  ASSERT_FALSE(db_.GetFileOfLabels(a_, &labels));
  ASSERT_EQ(labels.size(), 2u);
  std::vector<int64_t> names;
  for (const FileLabel& l : labels) {
    names.push_back(l.FileLabelId);
    EXPECT_EQ(l.SmallIcon + l.LargeIcon + l.BeginDate + l.EndDate, "");
    EXPECT_EQ(l.FileCount + l.LabelCount + l.FirstFileId, 0);
    EXPECT_EQ(l.LabelName, l.FileLabelId == 5 ? "five" : "seven");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<int64_t>{5, 7}));
  std::vector<int32_t> ids;
  ASSERT_FALSE(db_.GetFileOfLabelIds(a_, &ids));
  EXPECT_EQ(Sorted(ids), (std::vector<int64_t>{5, 7}));
  bool linked = false;
  ASSERT_FALSE(db_.IsFileRelatedLabel(da, 999999, &linked));
  EXPECT_TRUE(linked);

  // Files without links, without a detail, or unknown: empty lists.
  ASSERT_FALSE(fx_.Exec("DELETE FROM File2FileDetail WHERE FileId=?", {d_}));
  for (int64_t f : {c_, d_, int64_t{987654}}) {
    ASSERT_FALSE(db_.GetFileOfLabels(f, &labels));
    EXPECT_TRUE(labels.empty()) << f;
    ASSERT_FALSE(db_.GetFileOfLabelIds(f, &ids));
    EXPECT_TRUE(ids.empty()) << f;
  }

  // Removing goes by label and detail, every such row, whatever its file id.
  ASSERT_FALSE(fx_.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (5, 4242, ?)", {da}));
  ASSERT_FALSE(db_.DeleteFileLabelRelate(0, da, 5));
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM File2Label WHERE FileLabelId=5"), 0);
  std::string before = fx_.Dump();
  ASSERT_FALSE(db_.DeleteFileLabelRelate(a_, da, 5));  // not linked: nothing written
  EXPECT_EQ(fx_.Dump(), before);

  // Several at once, in one transaction; an empty list is no error.
  int64_t dc = fx_.DetailOf(c_);
  ASSERT_FALSE(db_.SaveFileLabelRelates(c_, dc, {5, 7, 5}));
  ASSERT_FALSE(db_.GetFileOfLabelIds(c_, &ids));
  EXPECT_EQ(Sorted(ids), (std::vector<int64_t>{5, 7}));
  ASSERT_FALSE(db_.SaveFileLabelRelates(c_, dc, {}));
}

TEST_F(LabelLinkTest, SavingSeveralSkipsLinkedIdsAndWritesTheRestInListOrder) {
  const int64_t da = fx_.DetailOf(a_), dc = fx_.DetailOf(c_);
  // The detail already carries 5 and 7 (7 stored under another file id, which
  // still counts); 9 is linked to another detail only.
  fx_.Link(5, a_);
  ASSERT_FALSE(fx_.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (7, 4242, ?)", {da}));
  fx_.Link(9, c_);
  auto links = [&](int64_t detail) {
    return fx_.QueryText(
        "SELECT group_concat(FileLabelId || ':' || FileId, ' ') FROM "
        "(SELECT FileLabelId, FileId FROM File2Label WHERE FileDetailId=? ORDER BY rowid)",
        {detail});
  };
  const std::string a = std::to_string(a_), c = std::to_string(c_);
  ASSERT_FALSE(db_.SaveFileLabelRelates(a_, da, {9, 5, 11, 9, -1, 7, 3, 11, 200000001}));
  EXPECT_EQ(links(da), "5:" + a + " 7:4242 9:" + a + " 11:" + a + " -1:" + a + " 3:" + a + " 200000001:" + a);
  EXPECT_EQ(links(dc), "9:" + c);
  // Everything already linked: nothing is written.
  std::string before = fx_.Dump();
  ASSERT_FALSE(db_.SaveFileLabelRelates(a_, da, {3, 5, 7, 9, 11}));
  EXPECT_EQ(fx_.Dump(), before);
  // The same ids under the other detail are new there.
  ASSERT_FALSE(db_.SaveFileLabelRelates(c_, dc, {11, 9, 5}));
  EXPECT_EQ(links(dc), "9:" + c + " 11:" + c + " 5:" + c);
}

TEST_F(LabelLinkTest, SearchByTimeTextAndLabels) {
  fx_.Link(5, a_);
  fx_.Link(5, b_);
  fx_.Link(7, c_);
  fx_.Link(424242, d_);  // a label id without a row
  struct Case {
    const char* begin;
    const char* end;
    std::vector<int32_t> labels;
    std::vector<int64_t> files;
  } cases[] = {
      {"2018-01-01", "2018-01-01 23:59:59", {}, {a_, b_}},  // recycled files are found too
      {"2018-01-01", "2018-01-02", {}, {a_, b_}},           // a date alone as end excludes its day
      {"2018-01-02", "2018-01-01", {}, {}},
      {"", "9999", {5}, {a_, b_}},
      {"", "9999", {5, 12345}, {a_, b_}},
      {"", "9999", {5, 7, 5, 7}, {a_, b_, c_}},
      {"", "9999", {424242}, {d_}},
      {"2018-01-02", "9999", {5}, {}},
      {"", "9999", {12345}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    ASSERT_FALSE(db_.SearchFiles(c.begin, c.end, c.labels, &ids));
    EXPECT_EQ(Sorted(ids), c.files) << c.begin << ".." << c.end << " labels " << c.labels.size();
  }
}

TEST_F(LabelLinkTest, SearchTakesAnyNumberOfLabelIdsAndListsEachFileOnce) {
  // 2,500 label ids (more than one statement can bind), linked across parts.
  std::vector<int32_t> labels;
  for (int32_t i = 1; i <= 2500; ++i) labels.push_back(i * 3);
  fx_.Link(3, a_);         // first part
  fx_.Link(3000, a_);      // second part: same file again
  fx_.Link(7500, c_);      // last id
  std::vector<int32_t> ids;
  ASSERT_FALSE(db_.SearchFiles("", "9999", labels, &ids));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Sorted(ids), (std::vector<int64_t>{a_, c_}));
}

}  // namespace
