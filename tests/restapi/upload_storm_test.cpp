// Uploads' thumbnails on the service's one tool pool: with an import and 64
// phones at once no more tools run at once than the pool's size, an upload
// waiting for its thumbnail lets the other requests go on, and a request
// that finds its upload finished by another meanwhile answers as done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/toolpool.h"
#include "restapi/UploadFixture.h"

using linktest::UploadFixture;

TEST(UploadStormTest, ToolsAtOnceStayWithinThePoolUnderAnImportAndSixtyFourPhones) {
  constexpr int kWorkers = 3;
  constexpr int kPhones = 64;
  testutil::TempDir tools;
  auto pool = std::make_shared<localfile::ToolPool>(kWorkers);

  UploadFixture f;
  f.tp.TObj.Init(testutil::WriteCountingTool(tools.path(), "upload", "0.05"), testutil::kFfmpeg);
  f.tp.TObj.Cancel = pool->CancelFlag();
  f.tp.Tools = pool;
  f.Restart();  // the link takes its copy of the engine now

  importtest::ImportEnv env;
  env.tp.Tools = pool;
  env.tp.TObj.Cancel = pool->CancelFlag();
  env.tp.ImageConvert = testutil::WriteCountingTool(tools.path(), "import", "0.05");
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(importtest::Jpeg(env.media + "/p" + std::to_string(i) + ".jpg", 20 + i, 10));

  std::vector<std::string> auths, files;
  for (int i = 0; i < kPhones; ++i) {
    auths.push_back(f.Login(std::to_string(1000 + i)));
    files.push_back(linktest::Content(3000 + static_cast<size_t>(i), 500 + static_cast<unsigned>(i)));
  }
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
  std::vector<std::thread> phones;
  for (int i = 0; i < kPhones; ++i) {
    phones.emplace_back([&, i] { EXPECT_EQ(f.Upload(auths[i], "p.jpg", files[i], 1024).Result, 16) << i; });
  }
  for (std::thread& t : phones) t.join();
  env.WaitIdle();

  EXPECT_EQ(f.Rows(), kPhones);
  EXPECT_EQ(env.Rows(), 24);
  for (int i = 0; i < kPhones; ++i) EXPECT_TRUE(testutil::Exists(f.ThumbOf(std::to_string(1000 + i), files[i]))) << i;
  EXPECT_EQ(testutil::ToolRuns(tools.path()), kPhones + 24);
  EXPECT_LE(testutil::ToolCount(tools.path(), "max"), kWorkers);
  // Uploads' tools overlapped: a phone waiting for its thumbnail did not
  // hold the link's lock.
  EXPECT_GE(testutil::ToolCount(tools.path(), "max-upload"), 2);
  EXPECT_EQ(testutil::ToolCount(tools.path(), "now"), 0);
}

TEST(UploadStormTest, UploadCataloguedByAnotherRequestWhileItsThumbnailIsMadeEndsOnce) {
  testutil::TempDir tools;
  auto pool = std::make_shared<localfile::ToolPool>(1);
  UploadFixture f;
  f.tp.TObj.Init(testutil::WriteCountingTool(tools.path(), "upload", "1"), testutil::kFfmpeg);
  f.tp.TObj.Cancel = pool->CancelFlag();
  f.tp.Tools = pool;
  f.Restart();
  const std::string auth = f.Login("77");
  const std::string photo = linktest::Content(5000, 77);
  ASSERT_EQ(f.Announce(auth, "IMG_7.JPG", photo).Result, 0);
  ASSERT_EQ(f.Chunk(auth, photo, 0, 4000).Result, 0);

  linktest::Reply last;
  std::thread phone([&] { last = f.Chunk(auth, photo, 4000, 1000); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testutil::ToolRuns(tools.path()) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(testutil::ToolRuns(tools.path()), 1);
  // While the tool runs the lock is free: the phone's retry of the last
  // chunk catalogues the placed file.
  const linktest::Reply retry = f.Chunk(auth, photo, 4000, 1000);
  EXPECT_EQ(testutil::ToolCount(tools.path(), "now"), 1) << "the retry waited for the tool";
  phone.join();

  EXPECT_EQ(retry.Result, 16);
  EXPECT_EQ(last.Result, 16);
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_EQ(testutil::ReadFile(f.ThumbOf("77", photo)), "first half,second half");
  // The phone's date as the access time, set after the tool's read (and
  // read here before anything else reads the file).
  struct stat st {};
  ASSERT_EQ(stat((f.MonthFolder("77") + "/IMG_7.JPG").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1523000000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("77") + "/IMG_7.JPG"), photo);
}
