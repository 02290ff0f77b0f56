// An import and 64 phones at once share the service's one tool pool: no
// more tools run at once than the pool's size, and an upload waiting for its
// thumbnail lets the other phones' requests go on.
#include <gtest/gtest.h>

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
  f.tp.TObj.Init(testutil::WriteCountingTool(tools.path(), "upload", "0.1"), testutil::kFfmpeg);
  f.tp.TObj.Cancel = pool->CancelFlag();
  f.tp.Tools = pool;
  f.Restart();  // the link takes its copy of the engine now

  importtest::ImportEnv env;
  env.tp.Tools = pool;
  env.tp.TObj.Cancel = pool->CancelFlag();
  env.tp.ImageConvert = testutil::WriteCountingTool(tools.path(), "import", "0.1");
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
