// The label listing with its counts, dates, first files and generated month
// labels, and the files of stored and month labels.
#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::FileLabel;
using datalayer::VelmoraDB;

const FileLabel* Find(const std::vector<FileLabel>& labels, int64_t id) {
  for (const FileLabel& l : labels) {
    if (l.FileLabelId == id) return &l;
  }
  return nullptr;
}

TEST(LabelListTest, SystemLabelsOnly) {
  testutil::CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db.GetFileLabels(&labels));
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].FileLabelId, 0);
  EXPECT_EQ(labels[0].LabelCount, 1);
  for (const FileLabel& l : labels) {
    EXPECT_EQ(l.FileCount, 0) << l.FileLabelId;
    EXPECT_EQ(l.FirstFileId, 0) << l.FileLabelId;
    EXPECT_EQ(l.BeginDate + l.EndDate, "") << l.FileLabelId;
  }
}

// Which link a count follows: the label type picks counting by file id, the
// parent alone picks which labels get months. Each link below names one file
// by its id and another by its detail, so every choice shows.
TEST(LabelListTest, CountsAndMonthsFollowTypeAndParentNotEachOther) {
  testutil::CatalogueFixture fx;
  fx.AddLabel(9, 0, 16, "typed like a device");
  fx.AddLabel(200000001, 200000000, 16, "phone", "u-1");
  fx.AddLabel(200000002, 200000000, 0, "untyped child of the device parent");
  int64_t x = fx.AddFile("2018-03-01 10:00:00");
  int64_t y = fx.AddFile("2018-04-01 10:00:00");
  int64_t z = fx.AddFile("2018-05-01 10:00:00");
  const char* link = "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)";
  ASSERT_FALSE(fx.Exec(link, {200000001, x, fx.DetailOf(y)}));
  ASSERT_FALSE(fx.Exec(link, {9, x, fx.DetailOf(z)}));
  ASSERT_FALSE(fx.Exec(link, {200000002, y, fx.DetailOf(x)}));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db.GetFileLabels(&labels));

  // Counts and dates by file id for type 16, by detail otherwise; the first
  // file always by detail.
  struct Stored {
    int64_t id;
    const char* date;
    int64_t first;
  } stored[] = {
      {9, "2018-03-01", z},
      {200000001, "2018-03-01", y},
      {200000002, "2018-03-01", x},
  };
  for (const Stored& c : stored) {
    const FileLabel* l = Find(labels, c.id);
    ASSERT_TRUE(l) << c.id;
    EXPECT_EQ(l->FileCount, 1) << c.id;
    EXPECT_EQ(l->BeginDate, c.date) << c.id;
    EXPECT_EQ(l->EndDate, c.date) << c.id;
    EXPECT_EQ(l->FirstFileId, c.first) << c.id;
  }
  EXPECT_EQ(Find(labels, 100000000)->FileCount, 0);  // every detail is linked

  // Months by file id for both children of the device parent, none for
  // label 9; their first files go by detail and so lie in other months.
  ASSERT_EQ(labels.size(), 4u + 3u + 2u);
  struct Month {
    int64_t id;
    int64_t parent;
    const char* name;
  } months[] = {{200010000, 200000001, "2018-03"}, {200010001, 200000002, "2018-04"}};
  for (size_t i = 0; i < 2; ++i) {
    const FileLabel& l = labels[7 + i];
    EXPECT_EQ(l.FileLabelId, months[i].id) << i;
    EXPECT_EQ(l.FFileLabel, months[i].parent) << i;
    EXPECT_EQ(l.LabelName, months[i].name) << i;
    EXPECT_EQ(l.FileCount, 1) << i;
    EXPECT_EQ(l.FirstFileId, 0) << i;
  }
}

// A user label, unlabelled files in several months (one with a CreateTime that
// is no date), three device labels and recycled files of each kind.
class LabelScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.AddLabel(5, 0, 0, "trip");
    fx_.AddLabel(200000001, 200000000, 16, "phone", "u-1");
    fx_.AddLabel(200000002, 200000000, 16, "old", "u-2");
    fx_.AddLabel(200000003, 200000000, 16, "tablet", "u-3");
    f2_ = fx_.AddFile("2018-02-01 08:00:00");
    f1_ = fx_.AddFile("2018-01-05 10:00:00");
    fRec_ = fx_.AddFile("2017-06-01 10:00:00", 2);
    fx_.Link(5, f1_);
    fx_.Link(5, f2_);
    fx_.Link(5, fRec_);
    u3_ = fx_.AddFile("2017-12-20 10:00:00");
    u1_ = fx_.AddFile("2017-12-03 09:00:00");
    u2_ = fx_.AddFile("2018-01-10 11:00:00");
    uBad_ = fx_.AddFile("someday");
    r1_ = fx_.AddFile("2016-05-01 10:00:00", 2);
    d2_ = fx_.AddFile("2018-04-02 10:00:00");
    d1_ = fx_.AddFile("2018-03-01 10:00:00");
    fx_.Link(200000001, d1_);
    fx_.Link(200000001, d2_);
    dOld_ = fx_.AddFile("2018-03-09 10:00:00", 2);
    fx_.Link(200000002, dOld_);
    d3_ = fx_.AddFile("2018-05-05 10:00:00");
    fx_.Link(200000003, d3_);
    ASSERT_FALSE(db_.Init(fx_.path()));
  }
  testutil::CatalogueFixture fx_;
  VelmoraDB db_;
  int64_t f1_, f2_, fRec_, u1_, u2_, u3_, uBad_, r1_, d1_, d2_, dOld_, d3_;
};

TEST_F(LabelScenario, StoredLabelsCarryCountsDatesAndFirstFiles) {
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db_.GetFileLabels(&labels));
  const FileLabel* root = Find(labels, 0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->LabelCount, 2);
  EXPECT_EQ(root->FileCount, 9);
  EXPECT_EQ(root->FirstFileId, 0);

  struct Case {
    int64_t id;
    int64_t count;
    const char* begin;
    const char* end;
    int64_t first;
  } cases[] = {
      {5, 2, "2018-01-05", "2018-02-01", f1_},
      // MAX(CreateTime) is the text "someday", which has no date.
      {100000000, 4, "2017-12-03", "", 0},
      {200000000, 0, "", "", 0},
      {200000001, 2, "2018-03-01", "2018-04-02", d1_},
      {200000002, 0, "", "", 0},
      {200000003, 1, "2018-05-05", "2018-05-05", d3_},
      {200100000, 3, "2016-05-01", "2018-03-09", 0},
  };
  for (const Case& c : cases) {
    const FileLabel* l = Find(labels, c.id);
    ASSERT_TRUE(l) << c.id;
    EXPECT_EQ(l->FileCount, c.count) << c.id;
    EXPECT_EQ(l->BeginDate, c.begin) << c.id;
    EXPECT_EQ(l->EndDate, c.end) << c.id;
    EXPECT_EQ(l->FirstFileId, c.first) << c.id;
    EXPECT_EQ(l->LabelCount, 0) << c.id;
  }
  EXPECT_EQ(Find(labels, 200000001)->LabelUUID, "u-1");
}

TEST_F(LabelScenario, MonthLabelsFollowTheStoredLabelsInOrder) {
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db_.GetFileLabels(&labels));
  ASSERT_EQ(labels.size(), 8u + 3u + 3u);
  struct Case {
    int64_t id;
    int64_t parent;
    const char* name;
    int64_t count;
    const char* begin;
    const char* end;
    int64_t first;
  } cases[] = {
      {100000001, 100000000, "", 1, "", "", 0},  // the month of "someday"
      {100000002, 100000000, "2017-12", 2, "2017-12-03", "2017-12-20", u1_},
      {100000003, 100000000, "2018-01", 1, "2018-01-10", "2018-01-10", u2_},
      {200010000, 200000001, "2018-03", 1, "2018-03-01", "2018-03-01", d1_},
      {200010001, 200000001, "2018-04", 1, "2018-04-02", "2018-04-02", d2_},
      {200010002, 200000003, "2018-05", 1, "2018-05-05", "2018-05-05", d3_},
  };
  for (size_t i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    const FileLabel& l = labels[8 + i];
    EXPECT_EQ(l.FileLabelId, c.id) << i;
    EXPECT_EQ(l.FFileLabel, c.parent) << i;
    EXPECT_EQ(l.LabelName, c.name) << i;
    EXPECT_EQ(l.FileCount, c.count) << i;
    EXPECT_EQ(l.BeginDate, c.begin) << i;
    EXPECT_EQ(l.EndDate, c.end) << i;
    EXPECT_EQ(l.FirstFileId, c.first) << i;
    EXPECT_EQ(l.LabelType, 32);
    EXPECT_EQ(l.LabelLevel, 2);
    EXPECT_EQ(l.LabelAttr, 2);
    EXPECT_EQ(l.IsCanDel + l.CreateMode + l.LabelCount, 0);
    EXPECT_EQ(l.LabelDetail, "虚拟标签,系统生成,不可更改");
    EXPECT_EQ(l.CreateTime + l.ModifyTime + l.LabelUUID + l.SmallIcon, "");
  }

  // An earlier month shifts the ids of the later ones at the next listing;
  // a restored file counts in its month again.
  fx_.AddFile("2017-11-30 10:00:00");
  ASSERT_FALSE(fx_.Exec("UPDATE MediaFile SET FileState=1 WHERE FileId=?", {r1_}));
  ASSERT_FALSE(db_.GetFileLabels(&labels));
  EXPECT_EQ(Find(labels, 100000002)->LabelName, "2016-05");
  EXPECT_EQ(Find(labels, 100000003)->LabelName, "2017-11");
  EXPECT_EQ(Find(labels, 100000004)->LabelName, "2017-12");
  EXPECT_EQ(Find(labels, 100000000)->FileCount, 6);
}

// Each month label's first file is the one the lookup of that month finds:
// an earlier file linked to the unlabelled parent counts, an earlier recycled
// one does not, and device months go by the detail link.
TEST_F(LabelScenario, MonthFirstFilesAreThoseOfTheMonthLookups) {
  int64_t early = fx_.AddFile("2017-12-01 00:00:00");
  fx_.Link(100000000, early);
  fx_.AddFile("2018-01-01 00:00:00", 2);  // unlabelled, recycled
  int64_t detailOnly = fx_.AddFile("2018-03-01 09:00:00");
  ASSERT_FALSE(fx_.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                        {200000001, 0, fx_.DetailOf(detailOnly)}));
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db_.GetFileLabels(&labels));
  int months = 0;
  for (const FileLabel& l : labels) {
    if (l.LabelType != 32) continue;
    ++months;
    int64_t first = -1;
    ASSERT_FALSE(db_.GetVirtualLabelOfFirstFileId(l.FileLabelId, l.LabelName, 32, l.FFileLabel, &first));
    EXPECT_EQ(l.FirstFileId, first) << l.FileLabelId << " " << l.LabelName;
  }
  EXPECT_EQ(months, 6);
  EXPECT_EQ(Find(labels, 100000002)->FirstFileId, early);      // 2017-12
  EXPECT_EQ(Find(labels, 100000003)->FirstFileId, u2_);        // 2018-01
  EXPECT_EQ(Find(labels, 200010000)->FirstFileId, detailOnly);  // the phone's 2018-03
  EXPECT_EQ(Find(labels, 100000001)->FirstFileId, 0);          // the month of "someday"
}

TEST_F(LabelScenario, FilesOfStoredLabelsOldestFirstWithoutRecycledOnes) {
  struct Case {
    int64_t id;
    std::vector<int64_t> files;
  } cases[] = {
      {5, {f1_, f2_}},
      {200100000, {r1_, fRec_, dOld_}},
      {200000001, {d1_, d2_}},
      {0, {}},
      {100000000, {}},
      {200000000, {}},
      {100000002, {}},  // a month id is no stored label
      {424242, {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    ASSERT_FALSE(db_.GetLabelOfFileIds(c.id, "any", 0, &ids)) << c.id;
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), c.files) << c.id;
    int64_t first = -1;
    ASSERT_FALSE(db_.GetLabelOfFirstFileId(c.id, "", 0, &first));
    // The first-file lookup has no case for the recycle bin.
    EXPECT_EQ(first, c.id == 200100000 || c.files.empty() ? 0 : c.files[0]) << c.id;
  }
  // Recycling takes a file out of its label; restoring brings it back.
  ASSERT_FALSE(fx_.Exec("UPDATE MediaFile SET FileState=2 WHERE FileId=?", {f1_}));
  std::vector<int32_t> ids;
  ASSERT_FALSE(db_.GetLabelOfFileIds(5, "", 0, &ids));
  EXPECT_EQ(ids, std::vector<int32_t>{static_cast<int32_t>(f2_)});
  ASSERT_FALSE(fx_.Exec("UPDATE MediaFile SET FileState=1 WHERE FileId=?", {f1_}));
  ASSERT_FALSE(db_.GetLabelOfFileIds(5, "", 0, &ids));
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(LabelScenario, FilesOfMonthLabelsGoByParentAndName) {
  struct Case {
    int64_t id;
    const char* name;
    int64_t parent;
    std::vector<int64_t> files;
  } cases[] = {
      {100000002, "2017-12", 100000000, {u1_, u3_}},
      {100000077, "2017-12", 5, {u1_, u3_}},  // any id below the device range, any parent
      {100000003, "2018-01", 100000000, {u2_}},
      {100000001, "", 100000000, {}},          // the month without a date lists nothing
      {100000009, "2016-05", 100000000, {}},   // every file of that month is recycled
      {200010001, "2018-04", 200000001, {d2_}},
      {200019999, "2018-03", 200000001, {d1_}},  // an id from an older listing
      {200010000, "2018-03", 200000002, {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    ASSERT_FALSE(db_.GetVirtualLabelOfFileIds(c.id, c.name, 32, c.parent, &ids)) << c.id;
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), c.files) << c.id << " " << c.name;
    int64_t first = -1;
    ASSERT_FALSE(db_.GetVirtualLabelOfFirstFileId(c.id, c.name, 32, c.parent, &first));
    if (c.parent == 100000000 || c.id >= 200000000) {
      EXPECT_EQ(first, c.files.empty() ? 0 : c.files[0]) << c.id << " " << c.name;
    }
  }
  // A file linked to the unlabelled parent is no unlabelled file, but can be
  // the first file of its month.
  int64_t early = fx_.AddFile("2017-12-01 00:00:00");
  fx_.Link(100000000, early);
  std::vector<int32_t> ids;
  ASSERT_FALSE(db_.GetVirtualLabelOfFileIds(100000002, "2017-12", 32, 100000000, &ids));
  EXPECT_EQ(ids.size(), 2u);
  int64_t first = 0;
  ASSERT_FALSE(db_.GetVirtualLabelOfFirstFileId(100000002, "2017-12", 32, 100000000, &first));
  EXPECT_EQ(first, early);
}

}  // namespace
