// The gallery's polling of an import keeps the RPC busy flag in step, as a
// local client's polling does: the start alone sets nothing, a poll while the
// import runs sets the flag (the 33 methods then refuse changes), and the
// first poll after its end clears it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/MediaFixtures.h"
#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::GalleryEnv;
using nlohmann::json;
namespace fs = std::filesystem;

json Body(const testutil::HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

// Polls the gallery's import state until `done` holds for it.
template <typename Done>
json PollUntil(GalleryEnv& g, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    const json s = Body(g.Get("/api/import"));
    if (done(s)) return s;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the import's state never came: " << s.dump();
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int32_t AddLabelCode(GalleryEnv& g) {
  RPCService::FileLabel l;
  l.LabelName = "while polled";
  handlertest::Res r;
  EXPECT_FALSE(g.env.impl.AddFileLabel(l, &r));
  return handlertest::Code(r);
}

TEST(GalleryImportBusyTest, PollingSetsTheBusyFlagWhileTheImportRunsAndClearsItAfter) {
  GalleryEnv g;
  // The converter waits while "hold" exists, so the test decides when the
  // import may go on.
  const std::string hold = g.root / "hold";
  const std::string convert = g.root / "convert.sh";
  testutil::WriteFile(convert, "#!/bin/sh\nwhile [ -e '" + hold + "' ]; do sleep 0.02; done\nexec " +
                                   testutil::kConvert + " \"$@\"\n");
  fs::permissions(convert, fs::perms::owner_all);
  g.SetUpImports(convert);
  const std::string media = g.root / "pics";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/a.jpg", 20, 20));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/b.jpg", 21, 20));

  testutil::WriteFile(hold, "");
  const testutil::HttpAnswer started = g.Post("/api/import", json{{"path", media}}.dump());
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_FALSE(g.env.impl.IsBusy()) << "the start alone does not set the flag";

  const json running = PollUntil(g, [](const json& s) { return s["running"] == true; });
  EXPECT_TRUE(g.env.impl.IsBusy()) << running.dump();
  EXPECT_EQ(AddLabelCode(g), RPCService::kResultBusy);

  fs::remove(hold);
  const json ended = PollUntil(g, [](const json& s) { return s["running"] == false && s["ended"] == true; });
  EXPECT_FALSE(g.env.impl.IsBusy()) << ended.dump();
  EXPECT_EQ(AddLabelCode(g), RPCService::kResultOk);
  EXPECT_EQ(ended["outcome"]["newPhotos"], 2) << ended.dump();
}

}  // namespace
