// This system's own catalogue operations on a small catalogue: recycled files
// left out unless asked, several labels meaning every label (or any), months
// counting every file, generated month labels resolved by id, actions that
// count a file already as asked as unchanged, whole refusals for unknown
// files, and the label rules applied to add, rename and delete.
#include "catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "datalayer/media_test_util.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::FileSetQuery;
using datalayer::FileTerm;

// Opens a fresh catalogue for each test, with five files and two top-level labels. The member
// order matters: the fixture must exist before the database opens its path, and ops is built on
// db, so it comes after it. Destruction runs the other way round.
struct Cat {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  catalogue::Catalogue ops{db};
  // In seeding order, so index i here is the i that id(i) takes.
  std::vector<std::pair<int64_t, int64_t>> files;  // {FileId, FileDetailId}
  int64_t holiday = 0, christmas = 0;

  Cat() {
    EXPECT_FALSE(db.Init(fx.path()));
    // Three in June 2019 and two in July 2022, in rising order. A higher index is therefore a
    // newer file, and the newest-first lists below run from high index to low.
    const char* times[] = {"2019-06-01 10:00:00", "2019-06-02 10:00:00", "2019-06-03 10:00:00",
                           "2022-07-01 10:00:00", "2022-07-02 10:00:00"};
    for (int i = 0; i < 5; ++i) {
      mediatest::SeedFile s;
      s.n = i + 1;
      s.createTime = times[i];
      s.md5 = "MD5-" + std::to_string(i);
      const int64_t id = mediatest::InsertMedia(fx, s);
      files.push_back({id, mediatest::AddDetail(fx, id, std::to_string(i))});
    }
    catalogue::LabelChanged c;
    EXPECT_FALSE(ops.AddLabel("Holiday", 0, "", &c));
    holiday = c.id;
    EXPECT_FALSE(ops.AddLabel("Christmas", 0, "", &c));
    christmas = c.id;
  }
  int64_t id(int i) const { return files[i].first; }
  // Runs a query that is expected to be accepted and returns the ids in listing order, so callers
  // can compare order as well as content. The checks are EXPECT because gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  std::vector<int64_t> List(FileSetQuery q) {
    std::vector<datalayer::FileInfo> out;
    std::string refused;
    Error err = ops.ListFiles(q, &out, &refused);
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(refused, "");
    std::vector<int64_t> ids;
    for (const auto& f : out) ids.push_back(f.FileId);
    return ids;
  }
};

TEST(CatalogueTest, RecycledFilesAreLeftOutUnlessAsked) {
  Cat c;
  catalogue::FilesChanged ch;
  // The returned Error covers only failures of the call itself. A refusal comes back without an
  // error, as text in ch.refused, so the two are checked apart.
  ASSERT_FALSE(c.ops.RecycleFiles({c.id(0)}, true, &ch));
  EXPECT_EQ(ch.changed, 1);
  FileSetQuery june;
  june.from = "2019-06-01";
  june.to = "2019-06-30";
  // Files 0, 1 and 2 fall in the range; file 0 is in the bin, which leaves 2 and then 1.
  EXPECT_EQ(c.List(june), (std::vector<int64_t>{c.id(2), c.id(1)}));  // newest first
  june.recycled = datalayer::RecycledFiles::kOnly;
  EXPECT_EQ(c.List(june), (std::vector<int64_t>{c.id(0)}));
  FileSetQuery bin;
  // Naming the bin as a term is enough to reach recycled files, with the query's recycled setting
  // left at its default.
  bin.terms = {FileTerm{datalayer::kRecycleBinId, ""}};
  EXPECT_EQ(c.List(bin), (std::vector<int64_t>{c.id(0)}));
  // A second trash changes nothing; a restore of a file not in the bin neither.
  ASSERT_FALSE(c.ops.RecycleFiles({c.id(0)}, true, &ch));
  // ch still held changed == 1 from the first call, so this also shows that the counts are set
  // anew by each call.
  EXPECT_EQ(ch.changed, 0);
  EXPECT_EQ(ch.unchanged, 1);
  ASSERT_FALSE(c.ops.RecycleFiles({c.id(3)}, false, &ch));
  EXPECT_EQ(ch.changed, 0);
  EXPECT_EQ(ch.unchanged, 1);
  // An unknown id refuses the whole action.
  ASSERT_FALSE(c.ops.RecycleFiles({c.id(1), 999}, true, &ch));
  EXPECT_EQ(ch.refused, "no file 999");
  // Five files less file 0. Had file 1 been recycled before 999 was found to be unknown, this
  // would be 3.
  EXPECT_EQ(c.List(FileSetQuery()).size(), 4u);
}

TEST(CatalogueTest, SeveralLabelsMeanEveryLabelOrAny) {
  Cat c;
  catalogue::FilesChanged ch;
  ASSERT_FALSE(c.ops.TagFiles({c.id(0), c.id(1)}, c.holiday, true, &ch));
  EXPECT_EQ(ch.changed, 2);
  ASSERT_FALSE(c.ops.TagFiles({c.id(1), c.id(2)}, c.christmas, true, &ch));
  FileSetQuery q;
  q.terms = {FileTerm{c.holiday, ""}, FileTerm{c.christmas, ""}};
  // Holiday is on files 0 and 1, Christmas on 1 and 2, so only file 1 has both.
  EXPECT_EQ(c.List(q), (std::vector<int64_t>{c.id(1)}));
  q.any = true;
  // File 1 matches both terms but is listed once.
  EXPECT_EQ(c.List(q), (std::vector<int64_t>{c.id(2), c.id(1), c.id(0)}));
  // Untag of a file that never had the label changes nothing.
  ASSERT_FALSE(c.ops.TagFiles({c.id(4)}, c.christmas, false, &ch));
  EXPECT_EQ(ch.changed, 0);
  EXPECT_EQ(ch.unchanged, 1);
  // The same id twice in one call counts as one change, not two.
  ASSERT_FALSE(c.ops.TagFiles({c.id(1), c.id(1)}, c.christmas, false, &ch));
  EXPECT_EQ(ch.changed, 1);
  // Tagging again counts as unchanged; a system label is refused.
  ASSERT_FALSE(c.ops.TagFiles({c.id(0)}, c.holiday, true, &ch));
  EXPECT_EQ(ch.unchanged, 1);
  ASSERT_FALSE(c.ops.TagFiles({c.id(0)}, datalayer::kRecycleBinId, true, &ch));
  EXPECT_NE(ch.refused.find("system's own"), std::string::npos) << ch.refused;
}

TEST(CatalogueTest, MonthsCountEveryFileAndSystemLabelsSelect) {
  Cat c;
  catalogue::FilesChanged ch;
  // Labels both July files, which leaves exactly the three June files unlabelled for the counts
  // below.
  ASSERT_FALSE(c.ops.TagFiles({c.id(3), c.id(4)}, c.holiday, true, &ch));
  std::vector<datalayer::MonthCount> months;
  ASSERT_FALSE(c.ops.MonthCounts(&months));
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].Month, "2022-07");
  EXPECT_EQ(months[0].Count, 2);  // both labelled, still counted
  FileSetQuery q;
  // A month term carries its month as text, with -1 in place of a label id. It selects by date
  // alone, so the labelled files match.
  q.terms = {FileTerm{-1, "2022-07"}};
  EXPECT_EQ(c.List(q).size(), 2u);
  q.terms = {FileTerm{datalayer::kUnlabelledParentId, ""}};
  EXPECT_EQ(c.List(q).size(), 3u);
  q.terms = {FileTerm{datalayer::kRootLabelId, ""}};
  EXPECT_EQ(c.List(q).size(), 5u);
  // A generated month label by its id: the unlabelled files of its month.
  std::vector<datalayer::FileLabel> listing;
  ASSERT_FALSE(c.db.GetFileLabels(&listing));
  // Stays 0 if the listing holds no such label, which the assertion after the loop catches.
  int64_t june = 0;
  for (const auto& l : listing) {
    // The parent is compared too, so a label of the same name elsewhere in the tree is not taken
    // for the generated one.
    if (l.LabelName == "2019-06" && l.FFileLabel == datalayer::kUnlabelledParentId) june = l.FileLabelId;
  }
  ASSERT_NE(june, 0);
  q.terms = {FileTerm{june, ""}};
  EXPECT_EQ(c.List(q).size(), 3u);
  std::vector<catalogue::LabelCount> labels;
  ASSERT_FALSE(c.ops.Labels(&labels));
  for (const auto& l : labels) {
    if (l.label.FileLabelId == c.holiday) { EXPECT_EQ(l.files, 2); }
    if (l.label.FileLabelId == 0) { EXPECT_EQ(l.files, 5); }
    if (l.label.FileLabelId == datalayer::kUnlabelledParentId) { EXPECT_EQ(l.files, 3); }
  }
  datalayer::KindCounts k;
  ASSERT_FALSE(c.ops.KindCounts(&k));
  // Only the sum is fixed: each file must be counted under one kind, whichever that is.
  EXPECT_EQ(k.Photos + k.Videos + k.Audio + k.Unknown, 5);
}

TEST(CatalogueTest, LabelRulesApplyToAddRenameAndDelete) {
  Cat c;
  catalogue::LabelChanged ch;
  ASSERT_FALSE(c.ops.AddLabel("Beach", c.holiday, "", &ch));
  const int64_t beach = ch.id;
  EXPECT_EQ(ch.refused, "");
  // Refused because Holiday exists under the same parent, 0.
  ASSERT_FALSE(c.ops.AddLabel("Holiday", 0, "", &ch));
  EXPECT_NE(ch.refused.find("there already"), std::string::npos);
  ASSERT_FALSE(c.ops.RenameLabel(c.christmas, "Holiday", &ch));  // a sibling's name
  EXPECT_NE(ch.refused.find("there already"), std::string::npos);
  ASSERT_FALSE(c.ops.RenameLabel(c.christmas, "Xmas", &ch));
  EXPECT_EQ(ch.refused, "");
  EXPECT_EQ(ch.oldName, "Christmas");
  // With false, a label that has a child is refused and the message names the child; with true,
  // the child goes too.
  ASSERT_FALSE(c.ops.DeleteLabel(c.holiday, false, &ch));
  EXPECT_NE(ch.refused.find("\"Beach\""), std::string::npos) << ch.refused;
  ASSERT_FALSE(c.ops.DeleteLabel(c.holiday, true, &ch));
  EXPECT_EQ(ch.refused, "");
  // The comparison is ordered: the child's id comes before its parent's.
  EXPECT_EQ(ch.deletedIds, (std::vector<int64_t>{beach, c.holiday}));
  std::vector<util::LabelEntry> left;
  ASSERT_FALSE(c.ops.LabelEntries(&left));
  for (const auto& l : left) EXPECT_TRUE(l.id != beach && l.id != c.holiday);
}

TEST(CatalogueTest, FileRecordsInTheOrderAskedWithTheMissingNamed) {
  Cat c;
  std::vector<datalayer::FileInfo> out;
  std::vector<int64_t> missing;
  // The second mention of file 3 adds no second record, and 777 goes to missing without refusing
  // the rest.
  ASSERT_FALSE(c.ops.FileRecords({c.id(3), 777, c.id(0), c.id(3)}, &out, &missing));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].FileId, c.id(3));
  EXPECT_EQ(out[1].FileId, c.id(0));
  // The record carries the id of the detail row that was seeded for this same file.
  EXPECT_EQ(out[0].FileDetailId, c.files[3].second);
  EXPECT_EQ(missing, std::vector<int64_t>{777});
}

}  // namespace
