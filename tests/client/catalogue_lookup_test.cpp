#include "Catalogue.h"

#include <gtest/gtest.h>

namespace vlctl {
namespace {

RPCService::FileLabel L(int32_t id, std::string name, std::string detail = "") {
  RPCService::FileLabel l;
  l.FileLabelId = id;
  l.LabelName = std::move(name);
  l.LabelDetail = std::move(detail);
  return l;
}

TEST(VlctlCatalogueTest, FindLabelByIdOrName) {
  const std::string month = "虚拟标签,系统生成,不可更改";
  std::map<int32_t, RPCService::FileLabel> labels;
  for (auto l : {L(0, "全部文件"), L(1, "Trip"), L(2, "Family"), L(3, "Family"), L(100000000, "未分类"),
                 L(100000001, "2021-12", month), L(200100000, "回收站"), L(4, "2021")}) {
    labels[l.FileLabelId] = l;
  }
  struct {
    const char* key;
    int code;
    int32_t id;
  } cases[] = {
      {"1", kDone, 1},
      {"Trip", kDone, 1},
      {"0", kDone, 0},
      {"All files", kDone, 0},
      {"Recycle bin", kDone, 200100000},
      {"回收站", kDone, 200100000},
      {"December 2021", kDone, 100000001},
      {"2021-12", kDone, 100000001},
      // A name of digits is an id.
      {"2021", kRefused, 0},
      {"Family", kRefused, 0},
      {"trip", kRefused, 0},
      {"99", kRefused, 0},
      {"99999999999", kUsage, 0},
  };
  for (const auto& c : cases) {
    RPCService::FileLabel out;
    Outcome o = FindLabel(labels, c.key, &out);
    EXPECT_EQ(o.code, c.code) << c.key << ": " << o.text;
    if (c.code == kDone) EXPECT_EQ(out.FileLabelId, c.id) << c.key;
  }
  RPCService::FileLabel out;
  EXPECT_NE(FindLabel(labels, "Family", &out).text.find("ids 2, 3"), std::string::npos);
}

TEST(VlctlCatalogueTest, KindsAndUserLabels) {
  EXPECT_STREQ(KindName(1), "photo");
  EXPECT_STREQ(KindName(2), "video");
  EXPECT_STREQ(KindName(4), "audio");
  EXPECT_STREQ(KindName(100), "unknown");
  EXPECT_STREQ(KindName(0), "unknown");
  for (int32_t id : {1, 99999999}) EXPECT_TRUE(IsUserLabel(id)) << id;
  for (int32_t id : {0, 100000000, 100000001, 200000000, 200000001, 200100000, -1}) EXPECT_FALSE(IsUserLabel(id)) << id;
}

}  // namespace
}  // namespace vlctl
