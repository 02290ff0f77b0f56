#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::Code;
using handlertest::HandlerEnv;
using handlertest::Res;

RPCService::AppConfig Conf(const std::string& thumbs, const std::string& up) {
  RPCService::AppConfig c;
  c.ThumbRootPath = thumbs;
  c.UploadPath = up;
  return c;
}

// The update writes exactly the two folders, in force at once; GetAppConfig
// echoes them. Empty texts are stored as they are.
TEST(HandlerSettingsTest, UpdateWritesTheSettingsFile) {
  HandlerEnv env;
  Res r;
  ASSERT_FALSE(env.impl.UpdateAppConfig(Conf("/data/thumbs", "/data/up"), &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(testutil::ReadFile(env.cfg), "\n[Main]\nThumbRootPath: /data/thumbs\nUploadPath: /data/up\n\n");
  std::optional<RPCService::AppConfig> got;
  ASSERT_FALSE(env.impl.GetAppConfig(&got));
  EXPECT_EQ(got->ThumbRootPath, "/data/thumbs");
  EXPECT_EQ(got->UploadPath, "/data/up");
  EXPECT_EQ(env.conf.UploadPath(), "/data/up");

  ASSERT_FALSE(env.impl.UpdateAppConfig(Conf("", ""), &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(testutil::ReadFile(env.cfg), "\n[Main]\nThumbRootPath: \nUploadPath: \n\n");
}

// A settings file that cannot be written answers 5; the new folders hold in
// memory all the same.
TEST(HandlerSettingsTest, UnwritableFileAnswers5AndKeepsTheNewFolders) {
  HandlerEnv env;
  std::filesystem::remove(env.cfg);
  std::filesystem::create_directories(env.cfg + "/in-the-way");
  Res r;
  ASSERT_FALSE(env.impl.UpdateAppConfig(Conf("/new/thumbs", "/new/up"), &r));
  EXPECT_EQ(Code(r), 5);
  EXPECT_EQ(r->ID, 0);
  EXPECT_EQ(r->Error, "");
  std::optional<RPCService::AppConfig> got;
  ASSERT_FALSE(env.impl.GetAppConfig(&got));
  EXPECT_EQ(got->ThumbRootPath, "/new/thumbs");
  EXPECT_EQ(got->UploadPath, "/new/up");
}

// Updates from several connections never interleave: readers only ever see
// a pair that one update set, and the file holds one such pair.
TEST(HandlerSettingsConcurrencyTest, UpdatesKeepTheirPairsTogether) {
  HandlerEnv env;
  std::atomic<bool> mixed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(t) + "-" + std::to_string(i);
        Res r;
        (void)env.impl.UpdateAppConfig(Conf("/t" + n, "/u" + n), &r);
        std::optional<RPCService::AppConfig> got;
        (void)env.impl.GetAppConfig(&got);
        if (got->ThumbRootPath.substr(2) != got->UploadPath.substr(2)) mixed = true;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_FALSE(mixed);
  std::optional<RPCService::AppConfig> last;
  ASSERT_FALSE(env.impl.GetAppConfig(&last));
  EXPECT_EQ(testutil::ReadFile(env.cfg), "\n[Main]\nThumbRootPath: " + last->ThumbRootPath +
                                             "\nUploadPath: " + last->UploadPath + "\n\n");
}

// Root paths: a change shows at the entry's place with its id and other fields.
TEST(HandlerSettingsTest, RootPathUpdateShowsInTheListing) {
  HandlerEnv env;
  for (const char* r : {"/a", "/b"}) {
    ASSERT_FALSE(env.cat.Exec("INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                              "FilePath, ThumbnailPath) VALUES ('2020-01-01 00:00:00', 0, ?, '/t', '', '')",
                              {std::string(r)}));
  }
  ASSERT_FALSE(env.db.Refesh());
  std::optional<std::vector<RPCService::RootPath>> roots;
  ASSERT_FALSE(env.impl.GetFileRootPaths(&roots));
  ASSERT_EQ(roots->size(), 2u);
  const int32_t first = roots->at(0).FileLoadPathId;
  Res r;
  ASSERT_FALSE(env.impl.UpdateFileRootPath(first, "/moved", "/moved-thumbs", &r));
  EXPECT_EQ(Code(r), 0);
  ASSERT_FALSE(env.impl.UpdateFileRootPath(4242, "/x", "/y", &r));
  EXPECT_EQ(Code(r), 0);
  ASSERT_FALSE(env.impl.GetFileRootPaths(&roots));
  ASSERT_EQ(roots->size(), 2u);
  EXPECT_EQ(roots->at(0).FileLoadPathId, first);
  EXPECT_EQ(roots->at(0).RFilePath, "/moved");
  EXPECT_EQ(roots->at(0).RThumbnailPath, "/moved-thumbs");
  EXPECT_EQ(roots->at(0).ImportTime, "2020-01-01 00:00:00");
  EXPECT_EQ(roots->at(1).RFilePath, "/b");
}

}  // namespace
