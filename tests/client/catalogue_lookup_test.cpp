/*
 * Checks how the client words catalogue data: a thumbnail's state, a label key as a list term, a
 * file kind's name. It also checks the way back, from a label name a person types to its key. Each
 * test walks a table of inputs or calls the functions directly, and the only shared state is the
 * temporary folder of the thumbnail test.
 */
#include "Catalogue.h"

#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace vlctl {
namespace {

TEST(VlctlCatalogueTest, ThumbnailShownSaysWhenAFileHasNone) {
  testutil::TempDir dir;
  // Only a.png is written, so b.png is the path that gets "(not made)", while thumbs itself exists
  // but is a folder and so counts as no thumbnail.
  testutil::WriteFile(dir / "thumbs/a.png", "png");
  struct {
    int32_t attr;
    std::string path;
    std::string shown;
  } cases[] = {
      {1, dir / "thumbs/a.png", dir / "thumbs/a.png"},
      {2, dir / "thumbs/b.png", dir / "thumbs/b.png (not made)"},
      {4, dir / "thumbs", "none (an audio file has no thumbnail)"},  // the folder itself
      {4, "", "none (an audio file has no thumbnail)"},
      {1, dir / "thumbs", "none"},
      {1, "", "none"},
  };
  for (const auto& c : cases) {
    RPCService::FileInfo f;
    f.FileAttr = c.attr;
    f.ThumbnailPath = c.path;
    EXPECT_EQ(ThumbnailShown(f), c.shown) << c.attr << " " << c.path;
  }
}

TEST(VlctlCatalogueTest, FoundLabelsAndMonthsBecomeListTerms) {
  struct {
    int64_t id;
    const char* month;
    const char* term;
  } cases[] = {{5, "", "5"}, {-1, "2022-07", "2022-07"}, {100000000, "2022-07", "100000000/2022-07"}, {0, "", "0"}};
  for (const auto& c : cases) {
    util::LabelKey k;
    k.labelId = c.id;
    k.month = c.month;
    EXPECT_EQ(TermOf(k), c.term);
  }
  LabelBook book;
  book.entries = {{1, 0, "Trip", ""}, {4, 0, "2021", ""}};
  book.monthNames = {"2021-12"};
  util::LabelKey k;
  // An Outcome is true when it carries a failure, so EXPECT_FALSE here means that the label was
  // found.
  EXPECT_FALSE(book.Find("2021", &k));
  EXPECT_EQ(k.labelId, 4);
  Outcome o = book.Find("99", &k);
  EXPECT_EQ(o.code, kRefused);
  EXPECT_EQ(o.text, "no label \"99\"");
}

TEST(VlctlCatalogueTest, KindsAndUserLabels) {
  EXPECT_STREQ(KindName(1), "photo");
  EXPECT_STREQ(KindName(2), "video");
  EXPECT_STREQ(KindName(4), "audio");
  EXPECT_STREQ(KindName(100), "unknown");
  EXPECT_STREQ(KindName(0), "unknown");
  for (int32_t id : {1, 99999999}) EXPECT_TRUE(IsUserLabel(id)) << id;
  // User labels run from 1 to 99999999; both neighbours of that range, 0 and 100000000, are
  // refused.
  for (int32_t id : {0, 100000000, 100000001, 200000000, 200000001, 200100000, -1}) EXPECT_FALSE(IsUserLabel(id)) << id;
}

}  // namespace
}  // namespace vlctl
