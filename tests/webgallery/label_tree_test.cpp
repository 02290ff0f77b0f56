// The overview names each label's parent, so that the sidebar can put
// children under their parents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "catalogue/Catalogue.h"
#include "util/labelrules.h"
#include "webgallery/GalleryEnv.h"

namespace {

using nlohmann::json;

TEST(GalleryLabelTreeTest, TheOverviewNamesEachLabelsParent) {
  gallerytest::GalleryEnv g;
  catalogue::Catalogue cat(g.env.db);
  catalogue::LabelChanged holiday, beach, dunes;
  ASSERT_FALSE(cat.AddLabel("Holiday", 0, "", &holiday));
  ASSERT_FALSE(cat.AddLabel("Beach", holiday.id, "", &beach));
  ASSERT_FALSE(cat.AddLabel("Dunes", beach.id, "", &dunes));
  ASSERT_TRUE(beach.refused.empty() && dunes.refused.empty()) << beach.refused << dunes.refused;

  const testutil::HttpAnswer a = g.Get("/api/overview");
  ASSERT_EQ(a.status, 200) << a.body;
  std::map<std::string, json> byName;
  const json overview = json::parse(a.body);
  for (const json& l : overview["labels"]) byName[l["name"].get<std::string>()] = l;
  ASSERT_EQ(byName.size(), 3u) << a.body;
  EXPECT_EQ(byName["Beach"]["parent"], holiday.id);
  EXPECT_EQ(byName["Dunes"]["parent"], beach.id);
  // A top label's parent is no label of the user's: the sidebar shows it at the top.
  ASSERT_TRUE(byName["Holiday"]["parent"].is_number_integer());
  EXPECT_FALSE(util::IsUserLabel(byName["Holiday"]["parent"].get<int64_t>()));
}

}  // namespace
