// The application core under both fronts at once: while an import runs, the
// gallery polls, lists, counts and changes files and labels over HTTP, and an
// RPC client calls this system's own methods and the 33 beside it. Every
// answer is a success, the import catalogues every file, and the changes made
// meanwhile are all there. The ThreadSanitizer tree runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"
#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::GalleryEnv;
using nlohmann::json;
namespace fs = std::filesystem;

json Body(const testutil::HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

TEST(GalleryCoreConcurrencyTest, GalleryAndRpcCallsDuringAnImportAllSucceed) {
  GalleryEnv g;
  g.SetUpImports();
  const gallerytest::Added old = g.AddFile("old.jpg", "old bytes", "2020-01-02 03:04:05");
  const json label = Body(g.Post("/api/labels", json{{"name", "trip"}}.dump()));
  ASSERT_TRUE(label.contains("id")) << label.dump();
  const int64_t labelId = label["id"];

  constexpr int kFiles = 12;
  const std::string media = g.root / "pics";
  fs::create_directories(media);
  // Sounds: their import needs neither the metadata library nor a tool, so
  // the ThreadSanitizer tree, which has neither, runs the same import.
  for (int i = 0; i < kFiles; ++i) testutil::WriteFile(media + "/s" + std::to_string(i) + ".mp3", "sound " + std::to_string(i));
  const testutil::HttpAnswer started = g.Post("/api/import", json{{"path", media}}.dump());
  ASSERT_EQ(started.status, 200) << started.body;

  std::atomic<bool> ended{false};
  std::atomic<int> failures{0};
  auto expectOk = [&](int status, const std::string& what) {
    if (status != 200) {
      ++failures;
      ADD_FAILURE() << what << " answered " << status;
    }
  };

  // The page: polls the import and reads the timeline, as the browser does.
  std::thread poller([&] {
    while (!ended.load()) {
      const testutil::HttpAnswer s = g.Get("/api/import");
      expectOk(s.status, "GET /api/import");
      const json state = Body(s);
      if (state["running"] == false && state["ended"] == true) ended.store(true);
      expectOk(g.Get("/api/overview").status, "GET /api/overview");
      expectOk(g.Get("/api/files?limit=50").status, "GET /api/files");
      expectOk(g.Get("/api/count").status, "GET /api/count");
      expectOk(g.Get("/api/files/" + std::to_string(old.id)).status, "GET /api/files/<id>");
    }
  });
  // A second page: labels and titles one file again and again.
  std::thread changer([&] {
    int round = 0;
    while (!ended.load()) {
      const std::string action = round % 2 == 0 ? "label" : "unlabel";
      expectOk(g.Post("/api/selection", json{{"action", action}, {"ids", {old.id}}, {"label", labelId}}.dump()).status,
               "POST /api/selection");
      expectOk(g.Post("/api/files/" + std::to_string(old.id) + "/detail",
                      json{{"title", "round " + std::to_string(round)}, {"note", "n"}}.dump())
                   .status,
               "POST /api/files/<id>/detail");
      ++round;
    }
  });
  // A local RPC client: this system's own methods and some of the 33.
  std::thread rpc([&] {
    thriftservice::ThriftServiceImpl& h = g.env.impl;
    while (!ended.load()) {
      std::optional<std::vector<RPCService::FileLabel>> counts;
      std::optional<RPCService::CatalogueCounts> kinds;
      std::optional<RPCService::ImportOutcome> outcome;
      std::optional<RPCService::FileLoadPrcInfo> progress;
      std::optional<std::vector<RPCService::FileInfo>> records;
      std::optional<RPCService::FileMetadata> meta;
      std::optional<std::map<int32_t, RPCService::FileLabel>> labels;
      std::optional<RPCService::LabelChanged> added;
      bool failed = false;
      failed |= static_cast<bool>(h.GetLabelCounts(&counts));
      failed |= static_cast<bool>(h.GetCatalogueCounts(&kinds));
      failed |= static_cast<bool>(h.GetImportOutcome(&outcome));
      failed |= static_cast<bool>(h.GetBatchFileLoadState(&progress));
      failed |= static_cast<bool>(h.GetFileRecords(std::vector<int32_t>{static_cast<int32_t>(old.id)}, &records));
      failed |= static_cast<bool>(h.GetFileMetadata(static_cast<int32_t>(old.id), &meta));
      failed |= static_cast<bool>(h.GetFileLabels(&labels));
      if (failed) {
        ++failures;
        ADD_FAILURE() << "an RPC call failed during the import";
      }
    }
  });
  poller.join();
  changer.join();
  rpc.join();
  EXPECT_EQ(failures.load(), 0);

  const json s = Body(g.Get("/api/import"));
  EXPECT_EQ(s["outcome"]["newAudio"], kFiles) << s.dump();
  EXPECT_EQ(s["outcome"]["failed"], 0) << s.dump();
  const json count = Body(g.Get("/api/count"));
  EXPECT_EQ(count["total"], kFiles + 1) << count.dump();
  const json one = Body(g.Get("/api/files/" + std::to_string(old.id)));
  EXPECT_EQ(one["title"].get<std::string>().compare(0, 6, "round "), 0) << one.dump();
}

}  // namespace
