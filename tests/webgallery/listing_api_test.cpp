// The gallery's listing by the rules both clients share: several labels
// mean every one unless any=1 asks for at least one, recycled files are left
// out unless asked for, and a filter's count is the whole of its pages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::GalleryEnv;
using nlohmann::json;
using testutil::HttpAnswer;

json Body(const HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

std::set<int64_t> Ids(GalleryEnv& g, const std::string& target) {
  std::set<int64_t> out;
  const json page = Body(g.Get(target));
  for (const json& f : page["files"]) out.insert(f["id"].get<int64_t>());
  return out;
}

TEST(GalleryListingTest, SeveralLabelsMeanEveryOneOrAnyAndTheCountIsTheWholeFilter) {
  GalleryEnv g;
  std::vector<int64_t> f;
  for (int i = 0; i < 6; ++i) f.push_back(g.AddFile("f" + std::to_string(i) + ".jpg", "x", "2022-07-0" + std::to_string(i + 1) + " 10:00:00").id);
  const int64_t holiday = Body(g.Post("/api/labels", R"({"name":"Holiday"})"))["id"].get<int64_t>();
  const int64_t christmas = Body(g.Post("/api/labels", R"({"name":"Christmas"})"))["id"].get<int64_t>();
  auto label = [&](int64_t l, std::vector<int64_t> ids) {
    ASSERT_EQ(g.Post("/api/selection", json{{"action", "label"}, {"ids", ids}, {"label", l}}.dump()).status, 200);
  };
  label(holiday, {f[0], f[1], f[2]});
  label(christmas, {f[2], f[3]});
  ASSERT_EQ(g.Post("/api/selection", json{{"action", "trash"}, {"ids", {f[1]}}}.dump()).status, 200);

  const std::string both = "labels=" + std::to_string(holiday) + "," + std::to_string(christmas);
  struct Case {
    std::string query;
    std::set<int64_t> files;
  };
  for (const Case& c : {Case{both, {f[2]}},
                        Case{both + "&any=1", {f[0], f[2], f[3]}},
                        Case{"labels=" + std::to_string(holiday), {f[0], f[2]}},
                        Case{"labels=" + std::to_string(holiday) + "&bin=1", {f[1]}},
                        Case{"", {f[0], f[2], f[3], f[4], f[5]}},
                        Case{"from=2022-07-03&to=2022-07-04", {f[2], f[3]}},
                        Case{"bin=1", {f[1]}},
                        // Words: of the names, case aside, with the labels, the days and the bin.
                        Case{"q=F2.JPG", {f[2]}},
                        Case{"q=jpg&" + both + "&any=1", {f[0], f[2], f[3]}},
                        Case{"q=f+jpg&from=2022-07-03&to=2022-07-04", {f[2], f[3]}},
                        Case{"q=f1", {}},
                        Case{"q=f1&bin=1", {f[1]}},
                        Case{"q=%3Cscript%3E", {}}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Ids(g, "/api/files?" + c.query), c.files);
    const HttpAnswer count = g.Get("/api/count?" + c.query);
    ASSERT_EQ(count.status, 200) << count.body;
    EXPECT_EQ(Body(count)["total"], c.files.size());
  }
  // Words past the bound are refused in words, for the page and the count.
  const HttpAnswer tooLong = g.Get("/api/files?q=" + std::string(1025, 'a'));
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_NE(tooLong.body.find("the search text is longer than 1024 bytes"), std::string::npos) << tooLong.body;
  EXPECT_EQ(g.Get("/api/count?q=" + std::string(1025, 'a')).status, 400);
  // The count is of every page, not of the one asked for.
  EXPECT_EQ(Body(g.Get("/api/files?limit=2"))["files"].size(), 2u);
  EXPECT_EQ(Body(g.Get("/api/count?limit=2"))["total"], 5);
  for (const char* bad : {"/api/count?from=yesterday", "/api/count?labels=1,x"}) EXPECT_EQ(g.Get(bad).status, 400) << bad;
}

}  // namespace
