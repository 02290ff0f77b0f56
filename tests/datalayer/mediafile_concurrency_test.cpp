// Media files added and deleted from several threads while others list them:
// deleting the last file empties the root paths in the file and in the cache,
// and no listed file is ever joined to a folder other than its own root's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "media_test_util.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::FileInfo;

TEST(MediaFileConcurrency, DeletesEmptyingRootPathsNeverMisjoinListedFiles) {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  constexpr int kWriters = 2, kRounds = 15;
  std::atomic<int> writersLeft{kWriters};
  std::vector<int> failures(kWriters + 1, 0);
  std::vector<std::string> misjoined;  // written by the reader only

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        // Every file has a root folder of its own, named after the file.
        const std::string n = std::to_string(w) + "_" + std::to_string(r);
        int64_t root = 0, file = 0;
        if (db.SaveFileRootPath("/root" + n, "/thumb" + n, &root)) ++failures[w];
        char md5[33];
        std::snprintf(md5, sizeof md5, "%032d", w * 1000 + r);
        datalayer::MediaFileRecord rec = mediatest::SampleRecord(md5);
        rec.RootPathId = root;
        rec.FilePath = "/f" + n + ".jpg";
        rec.ThumbnailPath = "/t" + n + ".png";
        rec.FileName = n;
        rec.CreateTime = rec.ModifyTime = "2024-01-01 00:00:00";
        if (db.InsertFileInfo(rec, &file)) ++failures[w];
        FileInfo f;
        bool found = false;
        if (r % 2 == 0) {
          if (db.DeleteFileInfo(file, 0, &f, &found)) ++failures[w];
        } else {
          std::vector<FileInfo> removed;
          if (db.DeleteFilesInfo(file, 0, &removed)) ++failures[w];
          found = removed.size() == 1;
          if (found) f = removed[0];
        }
        // The record comes back joined to its root, or not joined at all when
        // another writer's delete emptied the root paths in between.
        if (!found || (f.FilePath != "/root" + n + "/f" + n + ".jpg" &&
                       f.FilePath != "/f" + n + ".jpg")) {
          ++failures[w];
        }
      }
      writersLeft.fetch_sub(1);
    });
  }
  threads.emplace_back([&] {
    while (writersLeft.load() > 0) {
      std::vector<FileInfo> all;
      if (db.GetFileInfos(&all)) ++failures[kWriters];
      for (const FileInfo& f : all) {
        const std::string& n = f.FileName;
        if (f.FilePath != "/root" + n + "/f" + n + ".jpg" && f.FilePath != "/f" + n + ".jpg") {
          misjoined.push_back(f.FilePath);
        }
      }
      db.GetFileRootPaths();
    }
  });
  for (auto& t : threads) t.join();
  for (int i = 0; i <= kWriters; ++i) EXPECT_EQ(failures[i], 0) << i;
  EXPECT_EQ(misjoined.size(), 0u) << (misjoined.empty() ? "" : misjoined.front());
  // Every file is gone, so are the root paths, in the file and in the cache.
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM MediaFile"), 0);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 0);
  EXPECT_TRUE(db.GetFileRootPaths().empty());
}

}  // namespace
