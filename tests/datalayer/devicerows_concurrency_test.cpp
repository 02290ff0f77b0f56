// Logins and upload marks of one device written from several threads at once
// still leave one row per device.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

TEST(DeviceRowsConcurrencyTest, SimultaneousWritesForOneDeviceKeepOneRow) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  // Every round is a new device, so each round races on a first write.
  constexpr int kThreads = 4, kRounds = 8;
  {
    // Open one pooled connection per thread up front (keying is slow), so the
    // threads meet at their first statements.
    std::vector<std::unique_ptr<sql::Stmt>> warm(kThreads + 1);
    for (auto& s : warm) ASSERT_FALSE(datalayer::VelmoraDBTestPeer::Handle(db).Prepare("SELECT 1", &s));
  }
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        std::string dev = "dev-" + std::to_string(r);
        std::string n = std::to_string(t * 100 + r);
        if (db.UpdateLoginInfo({.ClientName = "name" + n, .ClientUUID = dev, .AuthCode = "code" + n,
                                .LoginTime = "2024-01-01 00:00:00", .Lat = t, .Long = r})) {
          ++failures[t];
        }
        if (db.UpdateLastUploadFileTimestamp({.FileLableId = 200000001 + t, .ClientUUID = dev,
                                              .AlbumName = dev, .LastFileTimestamp = n,
                                              .UploadTimestamp = n})) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  for (const char* table : {"LocalClientLoginInfo", "LastUploadFileTimestamp"}) {
    EXPECT_EQ(fx.QueryInt(std::string("SELECT COUNT(*) FROM ") + table), kRounds) << table;
    EXPECT_EQ(fx.QueryInt(std::string("SELECT COUNT(DISTINCT ClientUUID) FROM ") + table), kRounds)
        << table;
  }
}

}  // namespace
