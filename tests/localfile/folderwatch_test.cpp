// The watched folders: files copied, grown, moved and deleted in folders that
// an import walked, a client's import meanwhile, the fallbacks, the catch-up
// at start and the service's own writes. Real inotify unless a case needs the
// fake watcher; small settle times; conditions waited for.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fileprocess_env.h"
#include "fileprocess_peer.h"
#include "localfile/folderwatch.h"
#include "support/FakeFolderWatcher.h"

namespace {

namespace fs = std::filesystem;
using importtest::ImportEnv;
using localfile::FolderWatch;
using localfile::WatchOptions;
using localfile::WatchStatus;

WatchOptions Small() {
  WatchOptions o;
  o.settle = std::chrono::milliseconds(300);
  o.rescanEvery = std::chrono::milliseconds(400);
  o.absentCheckEvery = std::chrono::milliseconds(200);
  return o;
}

// Waits (at most a generous bound, which only catches a hang) for `cond`.
template <typename F>
bool WaitFor(F cond, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Said(const WatchStatus& s, const std::string& words) {
  for (const std::string& f : s.fallbacks)
    if (f.find(words) != std::string::npos) return true;
  return false;
}

std::string WhatOf(const WatchStatus& s, const std::string& path) {
  for (const localfile::WatchChange& c : s.recent)
    if (c.path == path) return c.what;
  return std::string();
}

class FolderWatchTest : public ::testing::Test {
 protected:
  // An import of `sub` below the media folder, so that it is watched.
  void Import(const std::string& sub = "") { env.Run(sub); }
  std::unique_ptr<FolderWatch> Watch(WatchOptions o = Small(),
                                     std::unique_ptr<platform::watch::FolderWatcher> w = nullptr) {
    auto fw = std::make_unique<FolderWatch>(env.tp.SetUp(), o, std::move(w));
    fw->Start();
    return fw;
  }
  int64_t RowsNamed(const std::string& name) {
    return env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileName=?", {name});
  }

  ImportEnv env;
};

TEST_F(FolderWatchTest, CopiedFileIsCataloguedWithThumbnailAndTheEngineSeesNothing) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/old.jpg", 64, 48));
  auto fw = Watch();
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  const localfile::LoadProgress before = env.tp.GetProgress();
  const std::string report = env.tp.TaskResultFile();
  const std::string reportText = report.empty() ? "" : testutil::ReadFile(report);

  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/staging/new.jpg", 72, 40));
  fs::copy_file(env.work.path() + "/staging/new.jpg", env.media + "/new.jpg");
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("new.jpg") == 1; }));
  const std::string thumb = env.thumbs + "/" + util::GetFileMD5Str(env.media + "/new.jpg") + ".png";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(thumb); })) << thumb;
  EXPECT_TRUE(WaitFor([&] { return WhatOf(fw->Status(), env.media + "/new.jpg") == "new"; }));

  // The engine's progress, outcome and report are those of the client's import.
  const localfile::LoadProgress after = env.tp.GetProgress();
  EXPECT_EQ(after.TPState, before.TPState);
  EXPECT_EQ(after.TotalImageFiles, before.TotalImageFiles);
  EXPECT_EQ(after.NewImageFiles, before.NewImageFiles);
  EXPECT_EQ(after.ProcMediaFiles, before.ProcMediaFiles);
  EXPECT_EQ(after.CurProcFileName, before.CurProcFileName);
  EXPECT_EQ(after.ThumbnailFileName, before.ThumbnailFileName);
  EXPECT_EQ(env.tp.TaskResultFile(), report);
  EXPECT_EQ(report.empty() ? "" : testutil::ReadFile(report), reportText);
}

TEST_F(FolderWatchTest, ACaughtFileKeepsItsLookSoTheNextImportReadsItNoMore) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/old.jpg", 64, 48));
  auto fw = Watch();
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/staging/new.jpg", 72, 40));
  fs::copy_file(env.work.path() + "/staging/new.jpg", env.media + "/new.jpg");
  ASSERT_TRUE(WaitFor([&] { return WhatOf(fw->Status(), env.media + "/new.jpg") == "new"; }));
  const std::string thumb = env.thumbs + "/" + util::GetFileMD5Str(env.media + "/new.jpg") + ".png";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(thumb); })) << thumb;
  fw->Stop();

  // Without the look every rescan and the next import would read it again.
  Import();
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.AlreadyCatalogued, 2);
  EXPECT_EQ(p.FilesRead, 0) << "both files are known by their looks";
}

TEST_F(FolderWatchTest, GrowingFileIsCataloguedWholeOnceItSettles) {
  // Pauses between the writes well below the settle time, also on a busy machine.
  WatchOptions o = Small();
  o.settle = std::chrono::milliseconds(1500);
  auto fw = Watch(o);
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/staging/big.jpg", 640, 480));
  const std::string whole = testutil::ReadFile(env.work.path() + "/staging/big.jpg");
  const std::string path = env.media + "/big.jpg";
  {
    // Written for 3 s in pieces, each pause shorter than the settle time.
    std::ofstream out(path, std::ios::binary);
    const size_t piece = whole.size() / 15 + 1;
    for (size_t at = 0; at < whole.size(); at += piece) {
      out.write(whole.data() + at, static_cast<std::streamsize>(std::min(piece, whole.size() - at)));
      out.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(RowsNamed("big.jpg"), 0) << "catalogued half-written";
    }
  }
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("big.jpg") == 1; }));
  EXPECT_EQ(env.Col("FileMD5", "big.jpg"), util::GetFileMD5Str(path));
  EXPECT_EQ(RowsNamed("big.jpg"), 1);
}

TEST_F(FolderWatchTest, FoldersMovedInAndOutFilesMovedWithinAndDeleted) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/keep/a.jpg", 64, 48));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/leave/b.jpg", 48, 64));
  auto fw = Watch();
  Import();
  ASSERT_EQ(env.Rows(), 2);
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));

  // A folder moved in: its files are catalogued, its folders watched.
  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/outside/trip/c.jpg", 64, 40));
  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/outside/trip/deep/d.jpg", 40, 64));
  fs::rename(env.work.path() + "/outside/trip", env.media + "/trip");
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("c.jpg") == 1 && RowsNamed("d.jpg") == 1; }));
  ASSERT_TRUE(importtest::Jpeg(env.work.path() + "/outside/e.jpg", 30, 20));
  fs::rename(env.work.path() + "/outside/e.jpg", env.media + "/trip/deep/e.jpg");
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("e.jpg") == 1; }));

  // A file moved within: the "moved" outcome, the row follows it.
  const int64_t id = env.cat.QueryInt("SELECT FileId FROM MediaFile WHERE FileName='a.jpg'");
  fs::create_directories(env.media + "/sorted");
  fs::rename(env.media + "/keep/a.jpg", env.media + "/sorted/a.jpg");
  ASSERT_TRUE(WaitFor([&] { return WhatOf(fw->Status(), env.media + "/sorted/a.jpg") == "moved"; }));
  EXPECT_EQ(env.cat.QueryInt("SELECT FileId FROM MediaFile WHERE FilePath='/sorted/a.jpg'"), id);

  // A folder moved out and a file deleted: nothing leaves the catalogue.
  const int64_t rows = env.Rows();
  fs::rename(env.media + "/leave", env.work.path() + "/outside/leave");
  fs::remove(env.media + "/trip/c.jpg");
  // A file written after them is caught: the two were handled before it.
  ASSERT_TRUE(importtest::Jpeg(env.media + "/late.jpg", 20, 30));
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("late.jpg") == 1; }));
  EXPECT_EQ(env.Rows(), rows + 1);
  EXPECT_EQ(RowsNamed("b.jpg"), 1);
  EXPECT_EQ(RowsNamed("c.jpg"), 1);
}

TEST_F(FolderWatchTest, FileWrittenWhileAClientImportRunsIsCaughtAfterIt) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/w/a.jpg", 64, 48));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/other/b.jpg", 66, 48));
  auto fw = Watch();
  Import("/w");
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));

  // A client's import held at its first file.
  std::atomic<bool> held{false}, release{false};
  localfile::ThumbProcessTestPeer::SetPathHook(env.tp, [&](localfile::LoadPass pass, const std::string&) {
    if (pass != localfile::LoadPass::kImport) return;
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, "/other"));
  ASSERT_TRUE(WaitFor([&] { return held.load(); }));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/w/new.jpg", 70, 48));
  // Settled and waiting: not taken up while the import runs.
  ASSERT_TRUE(WaitFor([&] {
    const WatchStatus s = fw->Status();
    return s.waiting && s.pending == 1;
  }));
  std::this_thread::sleep_for(Small().settle * 3);
  EXPECT_EQ(RowsNamed("new.jpg"), 0);
  release = true;
  env.WaitIdle();
  localfile::ThumbProcessTestPeer::SetPathHook(env.tp, nullptr);
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("new.jpg") == 1; }));
  // The client's import counts its own file alone.
  EXPECT_EQ(env.tp.GetProgress().ProcMediaFiles, 1);
}

TEST_F(FolderWatchTest, FullWatchBoundFallsBackToRescansAndSaysSo) {
  for (int i = 1; i <= 5; ++i) fs::create_directories(env.media + "/f" + std::to_string(i));
  auto fw = Watch(Small(), std::make_unique<testutil::FakeFolderWatcher>(3));
  Import();
  ASSERT_TRUE(WaitFor([&] { return Said(fw->Status(), "watch bound (3 folders) is reached"); }));
  EXPECT_LE(fw->Status().watches, 3);
  // No news comes from the fake: the rescan finds the file.
  ASSERT_TRUE(importtest::Jpeg(env.media + "/f5/x.jpg", 64, 48));
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("x.jpg") == 1; }));
}

TEST_F(FolderWatchTest, OverflowRescansEveryFolderAndSaysSo) {
  auto fake = std::make_unique<testutil::FakeFolderWatcher>(100);
  testutil::FakeFolderWatcher* events = fake.get();
  auto fw = Watch(Small(), std::move(fake));
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/lost.jpg", 64, 48));
  platform::watch::Event e;
  e.kind = platform::watch::EventKind::kOverflow;
  events->Push(e);
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("lost.jpg") == 1; }));
  EXPECT_TRUE(Said(fw->Status(), "overflowed 1 times"));
}

TEST_F(FolderWatchTest, StartUpCatchesUpWithWhatChangedWhileStopped) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/a.jpg", 64, 48));
  {
    auto fw = Watch();
    Import();
    ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  }
  ASSERT_TRUE(importtest::Jpeg(env.media + "/sub/while-stopped.jpg", 60, 44));
  auto fw = Watch();
  ASSERT_TRUE(WaitFor([&] { return RowsNamed("while-stopped.jpg") == 1; }));
  EXPECT_EQ(RowsNamed("a.jpg"), 1);
  EXPECT_EQ(fw->Status().folders, 1);
}

TEST_F(FolderWatchTest, TheServicesOwnWritesStartNothing) {
  // Thumbnails, uploads and previews all below the watched root.
  env.conf.SetThumbRootPath(env.media + "/thumbs");
  WatchOptions o = Small();
  o.excluded = {env.media + "/uploads", env.media + "/thumbs/.previews"};
  ASSERT_TRUE(importtest::Jpeg(env.media + "/a.jpg", 64, 48));
  auto fw = Watch(o);
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  ASSERT_TRUE(WaitFor([&] { return fw->Status().pending == 0; }));
  const int64_t caught = fw->Status().caught;
  ASSERT_TRUE(importtest::Jpeg(env.media + "/thumbs/made.jpg", 61, 41));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/thumbs/.previews/p.jpg", 62, 42));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/uploads/partial.jpg", 63, 43));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/sentinel.jpg", 50, 30));
  // Caught after the others were seen: their news came first.
  ASSERT_TRUE(WaitFor([&] { return WhatOf(fw->Status(), env.media + "/sentinel.jpg") == "new"; }));
  EXPECT_EQ(env.Rows(), 2);
  EXPECT_EQ(fw->Status().caught, caught + 1);
}

TEST_F(FolderWatchTest, RootRemovedByAClientIsNoLongerWatched) {
  ASSERT_TRUE(importtest::Jpeg(env.media + "/a.jpg", 64, 48));
  auto fw = Watch();
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  const int64_t id = env.cat.QueryInt("SELECT FileLoadPathId FROM FileLoadPath");
  ASSERT_FALSE(env.db.DeleteFileRootPath(id));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/after.jpg", 52, 48));
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 0; }));
  EXPECT_EQ(RowsNamed("after.jpg"), 0);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 0) << "the root came back";
}

TEST_F(FolderWatchTest, WatchFoldersOffWatchesNothing) {
  testutil::WriteFile(env.app + "/off.cfg", "[Main]\nWatchFolders = off\nWatchSettleSeconds = 0.5\n");
  process::SvcConf conf;
  (void)conf.InitCfgFile(env.app + "/off.cfg");  // the folder settings are absent: no matter here
  ASSERT_TRUE(conf.HasDocument());
  EXPECT_FALSE(conf.WatchFolders());
  const WatchOptions o = localfile::WatchOptionsFrom(conf, {});
  EXPECT_EQ(o.settle, std::chrono::milliseconds(500));
  EXPECT_EQ(o.rescanEvery, std::chrono::minutes(15));
  process::SvcConf none;
  EXPECT_TRUE(none.WatchFolders());
  EXPECT_EQ(localfile::WatchOptionsFrom(none, {}).settle, std::chrono::seconds(10));
}

// Watched work and client's imports that start and stop over and over: the
// same file is never taken up by both at once, so no content gets two rows.
TEST_F(FolderWatchTest, WatchedWorkAndClientImportsConcurrency) {
  auto fw = Watch();
  Import();
  ASSERT_TRUE(WaitFor([&] { return fw->Status().folders == 1; }));
  // Sounds: no metadata library is needed (the sanitizer tree has none).
  fs::create_directories(env.media + "/c");
  for (int i = 0; i < 12; ++i)
    testutil::WriteFile(env.media + "/c/" + std::to_string(i) + ".mp3", "sound " + std::to_string(i));
  for (int round = 0; round < 4; ++round) {
    env.Run();
    std::this_thread::sleep_for(Small().settle);
  }
  ASSERT_TRUE(WaitFor([&] { return env.Rows() == 12 && fw->Status().pending == 0; }));
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(DISTINCT FileMD5) FROM MediaFile"), 12);
  fw->Stop();
}

}  // namespace
