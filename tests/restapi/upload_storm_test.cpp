// Uploads' thumbnails on the service's one tool pool: with an import and 64
// phones at once no more tools run at once than the pool's size, an upload
// waiting for its thumbnail lets the other requests go on (an expiring one
// too), and a request that finds its upload finished by another meanwhile
// answers as done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/toolpool.h"
#include "restapi/UploadFixture.h"
#include "support/MountNamespace.h"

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

// An upload verified but not placed (its month folder was read-only) is
// idle for a day. A phone's announcement lets it go: it is placed, and its
// thumbnail waits behind a tool that runs and a full queue. Meanwhile
// another phone's announcement is answered; once the tools are free the
// thumbnail is made and the upload catalogued, once.
TEST(UploadStormTest, APhoneIsAnsweredWhileAnExpiringUploadsThumbnailWaitsBehindAFullQueue) {
  const bool ran = testutil::InPrivateMounts([] {
    testutil::TempDir tools;
    auto pool = std::make_shared<localfile::ToolPool>(1);
    UploadFixture f;
    f.tp.TObj.Init(testutil::WriteCountingTool(tools.path(), "upload", "0.05"), testutil::kFfmpeg);
    f.tp.TObj.Cancel = pool->CancelFlag();
    f.tp.Tools = pool;
    f.Restart();
    int64_t now = 1000;
    f.link->uploadClock = [&now] { return now; };
    const std::string auth = f.Login("42");
    const std::string other = f.Login("43");
    const std::string photo = linktest::Content(5000, 10);
    ASSERT_EQ(f.Announce(auth, "IMG_0902.JPG", photo).Result, 0);
    ASSERT_TRUE(testutil::BindReadOnly(f.MonthFolder("42")));
    ASSERT_EQ(f.Chunk(auth, photo, 0, 5000).Result, 17) << "verified, not placed";
    ASSERT_TRUE(testutil::Unmount(f.MonthFolder("42")));

    // The pool's one tool is busy and three jobs wait behind it.
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    auto hold = pool->Submit("/import/held.png", [&] {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return release; });
    }, nullptr);
    std::vector<std::shared_ptr<localfile::ToolPool::Ticket>> queued;
    for (int i = 0; i < 3; ++i) queued.push_back(pool->Submit("/import/q" + std::to_string(i) + ".png", [] {}, nullptr));
    auto letGo = [&] {
      {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
      }
      cv.notify_all();
    };

    now += std::chrono::milliseconds(std::chrono::hours(24)).count();
    std::future<linktest::Reply> expiring = std::async(std::launch::async, [&] {
      return f.Announce(auth, "other.jpg", linktest::Content(10, 11));
    });
    const std::string placed = f.MonthFolder("42") + "/IMG_0902.JPG";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testutil::Exists(placed) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(testutil::Exists(placed)) << "placed, its thumbnail waits";

    std::future<linktest::Reply> answered = std::async(std::launch::async, [&] {
      return f.Announce(other, "b.jpg", linktest::Content(20, 12));
    });
    const bool inTime = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "the other phone waited for the expiring upload's thumbnail";
    EXPECT_EQ(testutil::ToolRuns(tools.path()), 0) << "the thumbnail still waits";
    EXPECT_EQ(expiring.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    letGo();
    EXPECT_EQ(answered.get().Result, 0);
    EXPECT_EQ(expiring.get().Result, 0);
    EXPECT_TRUE(hold->Wait());
    EXPECT_EQ(testutil::ToolRuns(tools.path()), 1);
    EXPECT_TRUE(testutil::Exists(f.ThumbOf("42", photo)));
    EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FilePath) FROM MediaFile"), "/Phone(42)/2018-04/IMG_0902.JPG");
    EXPECT_EQ(testutil::ReadFile(placed), photo);
  });
  if (!ran) GTEST_SKIP() << "no private mount namespace here";
}
