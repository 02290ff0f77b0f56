#include <gtest/gtest.h>

#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::Code;
using handlertest::HandlerEnv;
using handlertest::Res;

std::map<int32_t, RPCService::FileLabel> Labels(thriftservice::ThriftServiceImpl& h) {
  std::optional<std::map<int32_t, RPCService::FileLabel>> m;
  Error err = h.GetFileLabels(&m);
  EXPECT_FALSE(err) << err.message();
  return m ? *m : std::map<int32_t, RPCService::FileLabel>{};
}

// Adding takes the next user id and the catalogue's own times; a change keeps
// the stored creation time and LabelUUID and stores ModifyTime as sent; a
// delete removes the label and its links.
TEST(HandlerLabelTest, AddUpdateDeleteRoundTrip) {
  HandlerEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  RPCService::FileLabel in;
  in.FileLabelId = 555;
  in.FFileLabel = 0;
  in.LabelLevel = 1;
  in.LabelName = "holiday";
  in.LabelDetail = "sea";
  in.CreateTime = in.ModifyTime = "1999-01-01 00:00:00";
  in.SmallIcon = "icon";
  Res r;
  ASSERT_FALSE(h.AddFileLabel(in, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(r->ID, 1);
  RPCService::FileLabel got = Labels(h).at(1);
  EXPECT_EQ(got.LabelName, "holiday");
  EXPECT_EQ(got.LabelDetail, "sea");
  EXPECT_NE(got.CreateTime, "1999-01-01 00:00:00");
  EXPECT_EQ(got.CreateTime.size(), 19u);
  EXPECT_EQ(got.SmallIcon, "");
  const std::string created = got.CreateTime;

  // A device label changed over RPC keeps its device identifier.
  env.cat.AddLabel(200000001, 200000000, 16, "phone", "DEV-UUID");
  EXPECT_FALSE(env.db.Refesh());
  RPCService::FileLabel dev;
  dev.FileLabelId = 200000001;
  dev.FFileLabel = 200000000;
  dev.LabelType = 16;
  dev.LabelName = "phone renamed";
  ASSERT_FALSE(h.UpateFileLabel(dev, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(env.cat.QueryText("SELECT LabelUUID FROM FileLabel WHERE FileLabelId=200000001"), "DEV-UUID");
  EXPECT_EQ(env.cat.QueryText("SELECT LabelName FROM FileLabel WHERE FileLabelId=200000001"), "phone renamed");
  datalayer::FileLabel found;
  ASSERT_FALSE(env.db.GetFileLabelByNameAndUUID("phone renamed", "DEV-UUID", &found));
  EXPECT_EQ(found.FileLabelId, 200000001);

  in.FileLabelId = 1;
  in.LabelName = "holiday 2";
  in.ModifyTime = "";
  ASSERT_FALSE(h.UpateFileLabel(in, &r));
  got = Labels(h).at(1);
  EXPECT_EQ(got.LabelName, "holiday 2");
  EXPECT_EQ(got.CreateTime, created);
  EXPECT_EQ(got.ModifyTime, "");

  // An id without a stored label changes nothing and is no error.
  const std::string before = env.cat.Dump();
  in.FileLabelId = 4242;
  ASSERT_FALSE(h.UpateFileLabel(in, &r));
  EXPECT_EQ(Code(r), 0);
  ASSERT_FALSE(h.DeleteFileLabel(4242, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(env.cat.Dump(), before);

  int64_t file = env.cat.AddFile("2021-03-04 05:06:07");
  env.cat.Link(1, file);
  ASSERT_FALSE(h.DeleteFileLabel(1, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(Labels(h).count(1), 0u);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM File2Label"), 0);
  // The next label takes the freed id again.
  ASSERT_FALSE(h.AddFileLabel(in, &r));
  EXPECT_EQ(r->ID, 1);
}

// A label of type 32 lists through the month query with its parent; any other
// type through the stored label (the recycle bin lists recycled files).
TEST(HandlerLabelTest, FilesOfStoredMonthAndRecycleLabels) {
  HandlerEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t plain = env.cat.AddFile("2021-03-04 05:06:07");
  int64_t tagged = env.cat.AddFile("2021-03-05 05:06:07");
  int64_t binned = env.cat.AddFile("2021-03-06 05:06:07", 2);
  env.cat.AddLabel(3, 0, 0, "tag");
  env.cat.Link(3, tagged);
  std::optional<std::vector<int32_t>> ids;
  ASSERT_FALSE(h.GetLabelOfFileIds(100000001, 100000000, "2021-03", 32, &ids));
  EXPECT_EQ(*ids, std::vector<int32_t>{static_cast<int32_t>(plain)});
  ASSERT_FALSE(h.GetLabelOfFileIds(3, 0, "tag", 0, &ids));
  EXPECT_EQ(*ids, std::vector<int32_t>{static_cast<int32_t>(tagged)});
  ASSERT_FALSE(h.GetLabelOfFileIds(200100000, 0, "", 0, &ids));
  EXPECT_EQ(*ids, std::vector<int32_t>{static_cast<int32_t>(binned)});
  ASSERT_FALSE(h.GetLabelOfFileIds(200100000, 0, "2021-03", 32, &ids));
  EXPECT_TRUE(ids->empty());
}

// The list form links every label in one transaction: repeats and labels
// already linked are skipped, an absent or empty list writes nothing, and a
// failing link leaves no link of the call behind.
TEST(HandlerLabelTest, SaveFileLabelRelatesLinksAllOrNothing) {
  HandlerEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t file = env.cat.AddFile("2021-03-04 05:06:07");
  const int32_t f = static_cast<int32_t>(file), d = static_cast<int32_t>(env.cat.DetailOf(file));
  for (int id : {1, 2, 3}) env.cat.AddLabel(id, 0, 0, "l" + std::to_string(id));
  env.cat.Link(1, file);
  auto links = [&] {
    return env.cat.QueryInt("SELECT COUNT(*) FROM File2Label WHERE FileDetailId=?", {int64_t{d}});
  };
  struct Case {
    std::optional<std::vector<int32_t>> ids;
    int64_t linksAfter;
  };
  const Case cases[] = {
      {std::nullopt, 1},
      {std::vector<int32_t>{}, 1},
      {std::vector<int32_t>{1, 2, 2, 3}, 3},
      {std::vector<int32_t>{3, 2}, 3},
  };
  for (const Case& c : cases) {
    Res r;
    ASSERT_FALSE(h.SaveFileLabelRelates(f, d, c.ids, &r));
    EXPECT_EQ(Code(r), 0);
    EXPECT_EQ(links(), c.linksAfter);
  }
  std::optional<std::vector<int32_t>> ofFile;
  ASSERT_FALSE(h.GetFileOfLabelIds(f, &ofFile));
  EXPECT_EQ(ofFile->size(), 3u);

  ASSERT_FALSE(env.cat.Exec("CREATE TRIGGER no9 BEFORE INSERT ON File2Label WHEN NEW.FileLabelId=9 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  int64_t other = env.cat.AddFile("2021-03-05 05:06:07");
  const int32_t od = static_cast<int32_t>(env.cat.DetailOf(other));
  Res r;
  Error err = h.SaveFileLabelRelates(static_cast<int32_t>(other), od, std::vector<int32_t>{1, 2, 9}, &r);
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("refused"), std::string::npos) << err.message();
  EXPECT_FALSE(r);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM File2Label WHERE FileDetailId=?", {int64_t{od}}), 0);
}

// Single links: linking twice keeps one row, unlinking removes it whatever
// file id is sent; labels of a file carry only the stored columns.
TEST(HandlerLabelTest, SingleLinksAndLabelsOfAFile) {
  HandlerEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t file = env.cat.AddFile("2021-03-04 05:06:07");
  const int32_t f = static_cast<int32_t>(file), d = static_cast<int32_t>(env.cat.DetailOf(file));
  env.cat.AddLabel(5, 0, 0, "five");
  ASSERT_FALSE(env.db.Refesh());
  Res r;
  ASSERT_FALSE(h.SaveFileLabelRelate(f, d, 5, &r));
  ASSERT_FALSE(h.SaveFileLabelRelate(f, d, 5, &r));
  EXPECT_EQ(Code(r), 0);
  std::optional<std::vector<RPCService::FileLabel>> labels;
  ASSERT_FALSE(h.GetFileOfLabels(f, &labels));
  ASSERT_EQ(labels->size(), 1u);
  EXPECT_EQ(labels->at(0).FileLabelId, 5);
  EXPECT_EQ(labels->at(0).LabelName, "five");
  EXPECT_EQ(labels->at(0).FileCount, 0);
  EXPECT_EQ(labels->at(0).BeginDate, "");
  ASSERT_FALSE(h.DeleteFileLabelRelate(f + 1000, d, 5, &r));
  EXPECT_EQ(Code(r), 0);
  ASSERT_FALSE(h.GetFileOfLabels(f, &labels));
  EXPECT_TRUE(labels->empty());
}

}  // namespace
