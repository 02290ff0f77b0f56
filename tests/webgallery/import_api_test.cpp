// The gallery's import answers over HTTP with a real import engine: a folder
// that is not one is refused before a run starts, the summary is the run's
// outcome, and the duplicate report is the latest run's; the folder watch's
// answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "localfile/folderwatch.h"
#include "support/MediaFixtures.h"
#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::GalleryEnv;
using nlohmann::json;
using testutil::HttpAnswer;
namespace fs = std::filesystem;

json Body(const HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

// Starts an import of `folder` through the API and waits for its end.
json ImportAndWait(GalleryEnv& g, const std::string& folder) {
  const HttpAnswer started = g.Post("/api/import", json{{"path", folder}}.dump());
  EXPECT_EQ(started.status, 200) << started.body;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    const json s = Body(g.Get("/api/import"));
    if (s["running"] == false && s["ended"] == true) return s;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the import does not end: " << s.dump();
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> RootPaths(GalleryEnv& g) {
  std::vector<std::string> out;
  for (const auto& r : g.env.db.GetFileRootPaths()) out.push_back(r.RFilePath);
  return out;
}

TEST(GalleryImportTest, AFolderThatIsNoneIsRefusedAndNeverBecomesARoot) {
  GalleryEnv g;
  g.SetUpImports();
  const std::string media = g.root / "pics";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/IMG_2408.jpg", 20, 20));
  const std::vector<std::string> before = RootPaths(g);
  struct Case {
    std::string path;
    std::string words;
  };
  for (const Case& c : {Case{media + "/nowhere", "no folder " + media + "/nowhere (No such file or directory)"},
                        Case{media + "/IMG_2408.jpg", media + "/IMG_2408.jpg is not a folder"},
                        Case{"pics", "give the folder as a full path, starting with /"}}) {
    SCOPED_TRACE(c.path);
    const HttpAnswer a = g.Post("/api/import", json{{"path", c.path}}.dump());
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(Body(a)["Error"], c.words);
  }
  EXPECT_EQ(Body(g.Get("/api/import"))["ended"], false) << "no run was started";
  EXPECT_EQ(RootPaths(g), before);
}

TEST(GalleryImportTest, TheSummaryIsTheRunsOutcomeAndTheReportTheLatestRuns) {
  GalleryEnv g;
  g.SetUpImports();
  const std::string first = g.root / "first";
  const std::string second = g.root / "second";
  fs::create_directories(first + "/sub");
  fs::create_directories(second);
  ASSERT_TRUE(testutil::MakeJpeg(first + "/a.jpg", 30, 20));
  ASSERT_TRUE(testutil::MakeJpeg(first + "/b.jpg", 20, 30));
  fs::copy_file(first + "/a.jpg", first + "/sub/copy-of-a.jpg");
  testutil::WriteFile(first + "/notes.txt", "not a photo");
  ASSERT_TRUE(testutil::MakeJpeg(second + "/c.jpg", 25, 25));

  // Before any import: no report at all.
  EXPECT_EQ(g.Get("/api/duplicates").status, 404);

  json s = ImportAndWait(g, first + "/");
  EXPECT_EQ(s["root"], first);
  EXPECT_EQ(s["total"], 4) << "files of unknown type are among the files looked at";
  EXPECT_EQ(s["done"], 4);
  const json& o = s["outcome"];
  EXPECT_EQ(o["newPhotos"], 2) << s.dump();
  EXPECT_EQ(o["duplicates"], 1);
  EXPECT_EQ(o["already"], 0);
  EXPECT_EQ(o["unknown"], 1);
  EXPECT_EQ(o["skipped"], 0);
  EXPECT_EQ(o["skippedLinks"], 0);
  EXPECT_EQ(o["special"], 0);
  EXPECT_EQ(o["thumbsNotMade"], 0);
  json report = Body(g.Get("/api/duplicates"));
  ASSERT_EQ(report["files"].size(), 1u) << report.dump();
  EXPECT_NE(report.dump().find("copy-of-a.jpg"), std::string::npos);

  // Again: everything is already catalogued, nothing is new.
  s = ImportAndWait(g, first);
  EXPECT_EQ(s["outcome"]["newPhotos"], 0) << s.dump();
  EXPECT_EQ(s["outcome"]["already"], 2);
  EXPECT_EQ(s["outcome"]["duplicates"], 1);

  // A later run that finds nothing twice: the first run's report is not its.
  s = ImportAndWait(g, second);
  EXPECT_EQ(s["outcome"]["newPhotos"], 1) << s.dump();
  EXPECT_EQ(s["outcome"]["duplicates"], 0);
  const HttpAnswer latest = g.Get("/api/duplicates");
  EXPECT_EQ(latest.status, 200);
  report = Body(latest);
  EXPECT_EQ(report["files"].size(), 0u) << report.dump();
  EXPECT_EQ(report["srcpath"], second);
}

TEST(GalleryPageTest, TheIconAndTheDuplicatesRouteAreServed) {
  GalleryEnv g;
  HttpAnswer icon = g.Get("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(icon.body, g.Get("/icon.svg").body);
  HttpAnswer view = g.Get("/duplicates");
  EXPECT_EQ(view.status, 200);
  EXPECT_EQ(view.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(view.body, g.Get("/").body);
  EXPECT_EQ(g.Get("/duplicates/x").status, 404);
}

}  // namespace

namespace {

// The watch's answer, waited for until `done` holds (a bound that only
// catches a hang).
json WatchAnswerWhen(GalleryEnv& g, const std::function<bool(const json&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    const json w = Body(g.Get("/api/watch"));
    if (done(w) || std::chrono::steady_clock::now() > deadline) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(GalleryWatchTest, TheAnswerSaysWhetherAWatchRunsAndWhatItCaught) {
  GalleryEnv g;
  g.SetUpImports();
  json w = Body(g.Get("/api/watch"));
  EXPECT_EQ(w["on"], false) << w.dump();
  EXPECT_EQ(w["folders"], 0);
  EXPECT_TRUE(w["recent"].empty());

  const std::string media = g.root / "watched";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/a.jpg", 30, 20));
  localfile::WatchOptions options;
  options.settle = std::chrono::milliseconds(300);
  localfile::FolderWatch watch(g.env.engine.SetUp(), options, nullptr);
  watch.Start();
  g.env.core->watch().Use(&watch);
  ImportAndWait(g, media);
  w = WatchAnswerWhen(g, [](const json& a) { return a["folders"] == 1; });
  EXPECT_EQ(w["on"], true) << w.dump();
  EXPECT_EQ(w["folders"], 1);

  // A photo moved in is caught, and the answer names it with its outcome.
  ASSERT_TRUE(testutil::MakeJpeg(g.root / "b.jpg", 20, 30));
  fs::rename(g.root / "b.jpg", media + "/b.jpg");
  w = WatchAnswerWhen(g, [](const json& a) { return !a["recent"].empty(); });
  ASSERT_EQ(w["recent"].size(), 1u) << w.dump();
  EXPECT_EQ(w["recent"][0]["path"], media + "/b.jpg");
  EXPECT_EQ(w["recent"][0]["what"], "new");
  EXPECT_FALSE(w["recent"][0]["when"].get<std::string>().empty());
  EXPECT_EQ(w["caught"], 1);
  EXPECT_EQ(w["changed"], 1) << "a new row";
  EXPECT_EQ(w["pending"], 0);
  EXPECT_EQ(w["waiting"], false);
  EXPECT_GE(w["watches"].get<int64_t>(), 1);
  EXPECT_GE(w["bound"].get<int64_t>(), w["watches"].get<int64_t>());
  EXPECT_TRUE(w["fallbacks"].empty());

  // A copy of it is caught too, as a duplicate: it changes no row.
  fs::copy_file(media + "/b.jpg", g.root / "copy.jpg");
  fs::rename(g.root / "copy.jpg", media + "/copy.jpg");
  w = WatchAnswerWhen(g, [](const json& a) { return a["recent"].size() == 2; });
  EXPECT_EQ(w["recent"][0]["what"], "duplicate") << w.dump();
  EXPECT_EQ(w["caught"], 2);
  EXPECT_EQ(w["changed"], 1);
  // The import's own answer is still its run's.
  EXPECT_EQ(Body(g.Get("/api/import"))["outcome"]["newPhotos"], 1);

  g.env.core->watch().Use(nullptr);
  watch.Stop();
}

}  // namespace
