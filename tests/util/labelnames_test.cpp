/*
 * Checks how stored Chinese label texts become English names, first by id, name and detail
 * together, then by text alone. An empty result means that there is no English name, so the label
 * keeps its own.
 */
#include "util/labelnames.h"

#include <gtest/gtest.h>

#include "datalayer/records.h"

TEST(LabelNamesTest, EnglishNames) {
  // The detail text marks a row as a generated month or, with the other constant, as a device. For
  // months the id then decides between the "unlabelled" and "device files" wording, and the name
  // must be a four-digit year, a hyphen and a month from 01 to 12.
  const std::string month = "虚拟标签,系统生成,不可更改";
  const std::string device = "设备标签,系统生成,不可更改";
  struct {
    int64_t id;
    const char* name;
    std::string detail;
    const char* want;
  } cases[] = {
      {datalayer::kRootLabelId, "全部文件", "", "All files"},
      {datalayer::kUnlabelledParentId, "未分类", "", "Unlabelled"},
      {datalayer::kDeviceParentId, "设备", "", "Devices"},
      {datalayer::kRecycleBinId, "回收站", "", "Recycle bin"},
      // A user label named like a fixed row is the user's own.
      {17, "回收站", "", ""},
      {17, "holiday", "", ""},
      {datalayer::kUnlabelledParentId + 1, "2021-12", month, "unlabelled, 2021-12"},
      {datalayer::kFirstDeviceMonthId, "1999-01", month, "device files, 1999-01"},
      {datalayer::kUnlabelledParentId + 2, "2021-13", month, ""},
      {datalayer::kUnlabelledParentId + 2, "2021-00", month, ""},
      {datalayer::kUnlabelledParentId + 2, "21-12", month, ""},
      {datalayer::kUnlabelledParentId + 2, "2021/12", month, ""},
      {datalayer::kFirstDeviceLabelId, "Pixel 7", device, "Device Pixel 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::EnglishLabelName(c.id, c.name, c.detail), c.want) << c.id << " " << c.name;
  }
}

TEST(LabelNamesTest, EveryStoredTextHasOneEnglishName) {
  for (const util::SystemLabelText& t : util::SystemLabelTexts()) {
    EXPECT_FALSE(t.english.empty()) << t.stored;
    // This lookup sees no id, so each stored text must be unique or carry the same English name
    // wherever it recurs.
    EXPECT_EQ(util::EnglishLabelText(t.stored), t.english);
  }
  EXPECT_EQ(util::EnglishLabelText("holiday"), "");
}
