// Several threads on one catalogue: label ids taken once each, one link per
// pair, and readers beside writers finishing without errors or deadlock.
// These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileLabel;
using datalayer::VelmoraDB;

// How many of this process's descriptors are open on the file at `path`.
int DescriptorsOn(const std::string& path) {
  // The links under /proc/self/fd hold resolved paths, so `path` is resolved too; a symlink in it
  // would otherwise match nothing. The file must exist, or canonical() throws.
  const std::string target = std::filesystem::canonical(path).string();
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) {
    char link[4096];
    std::string fd = std::string("/proc/self/fd/") + e->d_name;
    // readlink() adds no terminating zero, so the string is built from the returned length. "."
    // and ".." are not links and give -1, which the test for len > 0 skips.
    ssize_t len = readlink(fd.c_str(), link, sizeof link - 1);
    if (len > 0 && std::string(link, static_cast<size_t>(len)) == target) ++n;
  }
  closedir(dir);
  return n;
}

// Starts n threads with the indexes 0 to n-1 and joins them all before returning, so a body may
// capture the caller's locals by reference, and the caller can read the results without a lock.
void RunThreads(int n, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) threads.emplace_back(body, i);
  for (std::thread& t : threads) t.join();
}

TEST(CatalogueConcurrency, ThirtyTwoLabelCreationsTakeThirtyTwoConsecutiveIds) {
  testutil::CatalogueFixture fx;
  testutil::LogCapture quiet;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  std::vector<int64_t> ids(32);
  std::vector<std::string> errors(32);
  // Each thread writes only its own slot of `ids` and `errors`, so the vectors need no lock.
  RunThreads(32, [&](int i) {
    FileLabel l;
    l.LabelName = "label " + std::to_string(i);
    errors[i] = db.AddFileLabel(l, &ids[i]).message();
  });
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  // The threads finish in no fixed order; once sorted, an id taken twice or skipped shows up as a
  // slot that differs from i + 1.
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ids[i], i + 1);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId BETWEEN 1 AND 32"), 32);
}

TEST(CatalogueConcurrency, OnePairIsLinkedOnceWhateverTheThreads) {
  testutil::CatalogueFixture fx;
  fx.AddLabel(5, 0, 0, "five");
  int64_t file = fx.AddFile("2018-01-01 00:00:00");
  int64_t detail = fx.DetailOf(file);
  testutil::LogCapture quiet;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  std::atomic<int> failures{0};
  RunThreads(8, [&](int i) {
    // Odd threads save the link singly and even ones through the list call, so the two paths race
    // for the same pair. Finding the link already there must not count as an error in either.
    Error err = i % 2 ? db.SaveFileLabelRelate(file, detail, 5) : db.SaveFileLabelRelates(file, detail, {5});
    if (err) ++failures;
  });
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM File2Label"), 1);
}

TEST(CatalogueConcurrency, ABurstOfClientsLeavesOnlyAFewConnectionsOpen) {
  testutil::CatalogueFixture fx;
  fx.AddFile("2018-01-01 00:00:00");
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its reading connection is idle again
  // Descriptors on the file that are not the catalogue's (the fixture's own).
  const int others = DescriptorsOn(fx.path()) - static_cast<int>(datalayer::VelmoraDBTestPeer::Handle(db).idle_connections());
  const int kept = others + static_cast<int>(sql::Pool::kMaxIdle);
  // 200 clients, each reading on a connection of its own at the same moment.
  const int kClients = 200;
  // `reading` opens once every client has run its query; `done` then keeps their statements alive
  // until the descriptors have been counted. Without it, early clients could give their
  // connections back and later ones reuse them.
  std::latch reading(kClients), done(1);
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      std::unique_ptr<sql::Stmt> stmt;
      Error err = datalayer::VelmoraDBTestPeer::Handle(db).Prepare("SELECT COUNT(*) FROM MediaFile", &stmt);
      if (!err) err = stmt->Query({});
      if (!err && (!stmt->Next() || stmt->Int(0) != 1)) err = Error("no count");
      if (err) ++failures;
      // Counted down after a failure too, or reading.wait() would never return.
      reading.count_down();
      done.wait();
    });
  }
  reading.wait();
  EXPECT_GE(DescriptorsOn(fx.path()), others + kClients);
  done.count_down();
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  // With all clients joined, their statements are gone: of the 200 connections just kMaxIdle stay
  // open, and the descriptor count agrees.
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::Handle(db).idle_connections(), sql::Pool::kMaxIdle);
  EXPECT_EQ(DescriptorsOn(fx.path()), kept);

  // The kept connections serve the next calls; no new one stays open.
  std::vector<datalayer::FileInfo> files;
  ASSERT_FALSE(db.GetFileInfos(&files));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(DescriptorsOn(fx.path()), kept);
}

TEST(CatalogueConcurrency, ReadersAndWritersRunSideBySide) {
  testutil::CatalogueFixture fx;
  for (int id = 1; id <= 4; ++id) fx.AddLabel(id, 0, 0, "u" + std::to_string(id));
  std::vector<int64_t> files;
  for (int i = 0; i < 12; ++i) {
    // The dates spread over six months: i = 0 gives 2018-01-10, i = 7 gives 2018-02-17 and i = 11
    // gives 2018-06-11.
    files.push_back(fx.AddFile("2018-0" + std::to_string(1 + i % 6) + "-1" + std::to_string(i % 10) + " 10:00:00"));
  }
  testutil::LogCapture quiet;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  std::vector<int64_t> details;
  for (int64_t f : files) details.push_back(fx.DetailOf(f));

  const int kRounds = 8;
  std::atomic<int> failures{0};
  auto check = [&failures](const Error& err) {
    if (err) {
      ++failures;
      ADD_FAILURE() << err.message();
    }
  };
  RunThreads(8, [&](int t) {
    for (int r = 0; r < kRounds; ++r) {
      // Walks the 12 files from a different start per thread. Thread 3 covers files 0 to 7, and
      // thread 4 covers 8 to 11 and then 0 to 3, so they share files; both save label 1 on file 1,
      // for instance.
      size_t k = static_cast<size_t>(t * kRounds + r) % files.size();
      int64_t label = 1 + (t + r) % 4;
      // The thread's index picks its job, which it keeps for all rounds.
      switch (t) {
        case 0: {  // the whole listing
          std::vector<FileLabel> labels;
          check(db.GetFileLabels(&labels));
          break;
        }
        case 1: {  // files of labels, months and searches
          std::vector<int32_t> ids;
          check(db.GetLabelOfFileIds(label, "", 0, &ids));
          check(db.GetVirtualLabelOfFileIds(100000001, "2018-02", 32, 100000000, &ids));
          check(db.SearchFiles("2018-01", "2018-09", {1, 2, 3}, &ids));
          break;
        }
        case 2:  // cache readers
          for (int i = 0; i < 20; ++i) {
            datalayer::FileTypeMatch m;
            check(db.GetFileType("x.jpg", &m));
            db.GetFileRootPaths();
            db.GetFileTypes();
          }
          break;
        case 3:  // links on and off
          check(db.SaveFileLabelRelate(files[k], details[k], label));
          check(db.DeleteFileLabelRelate(files[k], details[k], label));
          break;
        case 4:  // several links in one transaction
          check(db.SaveFileLabelRelates(files[k], details[k], {1, 2}));
          break;
        case 5: {  // new device labels and root paths
          FileLabel l;
          l.FFileLabel = 200000000;
          l.LabelType = 16;
          l.LabelName = "dev" + std::to_string(r);
          int64_t id = 0;
          check(db.AddDeviceLabel(l, &id));
          // r % 3 yields three paths over eight rounds, so five of the saves repeat a known path
          // and must succeed without adding a row.
          check(db.SaveFileRootPath("/root" + std::to_string(r % 3), "/thumbs", &id));
          break;
        }
        case 6: {  // label changes through the cache
          FileLabel l;
          l.FileLabelId = label;
          l.LabelName = "renamed" + std::to_string(r);
          // No other thread renames labels, so the lookup by the new name below must succeed.
          check(db.UpdateFileLabel(l));
          FileLabel found;
          check(db.GetFileLabelByNameAndUUID(l.LabelName, "", &found));
          break;
        }
        default: {  // user labels made and removed
          FileLabel l;
          l.LabelName = "temp";
          int64_t id = 0;
          check(db.AddFileLabel(l, &id));
          check(db.DeleteFileLabel(id));
          break;
        }
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 3);
  EXPECT_EQ(db.GetFileRootPaths().size(), 3u);
  // How many links remain depends on how the threads interleave, so the check is that no label and
  // detail pair has more than one row.
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM (SELECT FileLabelId, FileDetailId FROM File2Label "
                        "GROUP BY FileLabelId, FileDetailId HAVING COUNT(*) > 1)"),
            0);
  // One device label per round; the strict lower bound leaves out 200000000 itself, the value
  // given as FFileLabel.
  EXPECT_EQ(fx.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId > 200000000 AND FileLabelId < 200010000"),
            kRounds);
}

}  // namespace
