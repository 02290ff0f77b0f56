// The label rules both clients share: lookup by name first, "#N" ids, digits
// as an id only when no name matches, ambiguity refused naming each; names a
// label may take; deletion of a parent only with its children.
#include "util/labelrules.h"

#include <gtest/gtest.h>

namespace {

using util::LabelEntry;
using util::LabelKey;

const std::vector<LabelEntry> kLabels = {
    {0, 0, "全部文件", ""},
    {5, 0, "Holiday", ""},
    {6, 5, "Beach", ""},
    {7, 0, "2021", ""},
    {8, 0, "Twin", ""},
    {9, 5, "Twin", ""},
    {10, 0, "2021-12", ""},
    {12, 0, "12", ""},
    {100000000, 100000000, "未分类", ""},
    {200100000, 200000000, "回收站", ""},
};
const std::vector<std::string> kMonths = {"2021-12", "2022-07"};

TEST(LabelRulesTest, LookUpTable) {
  struct Case {
    const char* text;
    int64_t id;         // -2: refused
    const char* month;  // the month found
    const char* words;  // in the refusal
  } cases[] = {
      {"Holiday", 5, "", ""},
      {"2021", 7, "", ""},  // an all-digit name is a name first
      {"#7", 7, "", ""},
      {"#2021", -2, "", "no label #2021"},
      {"6", 6, "", ""},      // no name "6": the id
      {"12", 12, "", ""},    // the name "12" (also id 12: the same label)
      {"#12", 12, "", ""},
      {"44", -2, "", "no label \"44\""},
      {"Twin", -2, "", "label 8 \"Twin\", label 9 \"Twin\""},
      {"2021-12", -2, "", "label 10 \"2021-12\", the month 2021-12"},
      {"2022-07", -1, "2022-07", ""},
      {"unlabelled, 2022-07", 100000000, "2022-07", ""},
      {"All files", 0, "", ""},
      {"Recycle bin", 200100000, "", ""},
      {"回收站", 200100000, "", ""},
      {"#150000000", 150000000, "", ""},  // a generated month's id passes to the catalogue
      {"#x", -2, "", "is not a label id"},
      {"nothing", -2, "", "no label \"nothing\""},
  };
  for (const Case& c : cases) {
    LabelKey k;
    const std::string why = util::LookUpLabel(kLabels, kMonths, c.text, &k);
    if (c.id == -2) {
      EXPECT_NE(why.find(c.words), std::string::npos) << c.text << ": " << why;
    } else {
      EXPECT_EQ(why, "") << c.text;
      EXPECT_EQ(k.labelId, c.id) << c.text;
      EXPECT_EQ(k.month, c.month) << c.text;
    }
  }
}

TEST(LabelRulesTest, NamesTable) {
  struct Case {
    int64_t parent, self;
    const char* name;
    const char* words;  // empty: allowed
  } cases[] = {
      {0, 0, "Garden", ""},      {0, 0, "Holiday", "there already (id 5)"},
      {5, 0, "Holiday", ""},     {0, 0, "", "needs a name"},
      {0, 0, "2023-01", "month"}, {0, 5, "Holiday", ""},  // its own name
      {0, 7, "Holiday", "there already (id 5)"},          // a rename to a sibling's name
      {5, 6, "Twin", "there already (id 9)"},
      {0, 0, "2023-13", ""},  // no month
  };
  for (const Case& c : cases) {
    const std::string why = util::CheckLabelName(kLabels, c.parent, c.name, c.self);
    if (*c.words == 0) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.words), std::string::npos) << c.name << ": " << why;
    }
  }
}

TEST(LabelRulesTest, DeleteOfAParentNeedsItsChildren) {
  std::vector<int64_t> doomed;
  std::string why = util::CheckLabelDelete(kLabels, 5, false, &doomed);
  EXPECT_NE(why.find("label 6 \"Beach\", label 9 \"Twin\""), std::string::npos) << why;
  EXPECT_NE(why.find("--with-children"), std::string::npos) << why;
  EXPECT_TRUE(doomed.empty());
  EXPECT_EQ(util::CheckLabelDelete(kLabels, 5, true, &doomed), "");
  ASSERT_EQ(doomed.size(), 3u);
  EXPECT_EQ(doomed.back(), 5);  // children first
  EXPECT_EQ(util::CheckLabelDelete(kLabels, 8, false, &doomed), "");
  EXPECT_EQ(doomed, std::vector<int64_t>{8});
}

TEST(LabelRulesTest, UserLabelsAndQuoting) {
  EXPECT_TRUE(util::IsUserLabel(1));
  EXPECT_TRUE(util::IsUserLabel(99999999));
  EXPECT_FALSE(util::IsUserLabel(0));
  EXPECT_FALSE(util::IsUserLabel(100000000));
  EXPECT_NE(util::UserLabelOnly(kLabels[8], "renamed").find("system's own"), std::string::npos);
  EXPECT_EQ(util::Quoted("a\\b\n\"c\""), "\"a\\\\b\\n\\\"c\\\"\"");
}

}  // namespace
