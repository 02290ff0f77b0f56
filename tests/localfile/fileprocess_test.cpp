// The import engine's life: set-up, start, refusal, stop, restart, copies.
#include "localfile/fileprocess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/fileprocess_peer.h"

using importtest::ImportEnv;
using localfile::LoadProgress;
using localfile::ThumbProcess;
using Peer = localfile::ThumbProcessTestPeer;
using Pass = Peer::Pass;

namespace {

using datalayer::ThumbKind;

// Spins until `cond` holds; gives up after a minute so a fault cannot hang.
template <typename F>
bool WaitFor(F cond) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void ExpectZeroCounters(const LoadProgress& p) {
  EXPECT_EQ(p.TotalMediaFiles, 0);
  EXPECT_EQ(p.ProcMediaFiles, 0);
  EXPECT_EQ(p.TotalImageFiles, 0);
  EXPECT_EQ(p.TotalVideoFiles, 0);
  EXPECT_EQ(p.TotalAudioFiles, 0);
  EXPECT_EQ(p.TotalUnknownFiles, 0);
  EXPECT_EQ(p.ProcUnknownFiles, 0);
}

}  // namespace

TEST(ThumbPathTest, FolderOfTheRelativePathBelowTheThumbnailRoot) {
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/2018/05/IMG_1.JPG", "/t/2018/05/" + md5 + ".png"},
      {"/a.jpg", "/t//" + md5 + ".png"},     // directly in the root
      {"a.jpg", "/t//" + md5 + ".png"},      // root path that ends in a separator
      {"2018/a.jpg", "/t/2018/" + md5 + ".png"},
      {"", "/t//" + md5 + ".png"},
  };
  for (const auto& [rel, want] : cases)
    EXPECT_EQ(localfile::GetThumbFilePathAndName(rel, "/t/", md5), want) << rel;
}

TEST(EngineTest, NotSetUpRefusesEveryRequest) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "media/a.mp3", "a");
  ThumbProcess tp;
  ThumbProcess copy(tp);
  for (ThumbProcess* e : {&tp, &copy}) {
    EXPECT_TRUE(e->StartLoadFiles(1, dir / "media", ""));
    EXPECT_TRUE(e->GetPathTotalMediaFiles());
    EXPECT_FALSE(e->IsStartLoadFiles());
    EXPECT_FALSE(e->StopLoadFiles());
    EXPECT_EQ(e->GetProgress().TPState, localfile::kLoadIdle);
    // The thumbnail maker of an engine never set up makes nothing.
    EXPECT_TRUE(e->TObj.Thumbnail(ThumbKind::kImage, dir / "media/a.mp3", 320, 240, dir / "t/a.png"));
  }
  EXPECT_FALSE(testutil::Exists(dir / "t/a.png"));
  EXPECT_EQ(importtest::Snapshot(dir.path()).size(), 2u);  // media and media/a.mp3
}

TEST(EngineTest, StartRefuseStopRestart) {
  ImportEnv env;
  for (int i = 1; i <= 6; ++i)
    testutil::WriteFile(env.media + "/f" + std::to_string(i) + ".mp3", "audio " + std::to_string(i));
  ThumbProcess other(env.tp);  // a copy keeps its own state

  // Pause the walk at the third file until a stop has been asked for.
  std::atomic<bool> reached{false};
  Peer::SetPathHook(env.tp, [&](Pass pass, const std::string& path) {
    if (pass != Pass::kImport || path != env.media + "/f3.mp3") return;
    reached = true;
    WaitFor([&] { return env.tp.GetProgress().IsStopProcess; });
  });
  ASSERT_FALSE(env.tp.StartLoadFiles(7, env.media, ""));
  ASSERT_TRUE(WaitFor([&] { return reached.load(); }));
  LoadProgress p = env.tp.GetProgress();
  EXPECT_TRUE(env.tp.IsStartLoadFiles());
  EXPECT_EQ(p.TPState, localfile::kLoadWalking);
  EXPECT_EQ(p.StartReason, 7);
  EXPECT_EQ(p.ProcMediaFiles, 2);

  // A second start is refused and changes nothing.
  Error err = env.tp.StartLoadFiles(1, "/elsewhere", "/x");
  EXPECT_EQ(err.message(), "Fail to StartStartLoadFiles, Because It is running!");
  p = env.tp.GetProgress();
  EXPECT_EQ(p.StartReason, 7);
  EXPECT_EQ(p.SrcRootPath, env.media);
  EXPECT_EQ(p.SrcSubPath, "");

  // Stop returns once the thread has ended; the file under way was finished.
  EXPECT_FALSE(env.tp.StopLoadFiles());
  p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_FALSE(p.IsStopProcess);
  EXPECT_EQ(p.TotalMediaFiles, 6);
  EXPECT_EQ(p.ProcMediaFiles, 3);
  EXPECT_EQ(p.TotalAudioFiles, 3);
  EXPECT_EQ(env.Rows(), 3);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileName IN "
                             "('f1.mp3','f2.mp3','f3.mp3')"),
            3);
  EXPECT_EQ(other.GetProgress().TPState, localfile::kLoadIdle);
  ExpectZeroCounters(other.GetProgress());

  // A stop while idle returns at once.
  EXPECT_FALSE(env.tp.StopLoadFiles());
  EXPECT_EQ(env.tp.GetProgress().StartReason, 0);

  // A new start: when it returns the counters are the new run's own.
  std::atomic<bool> release{false};
  Peer::SetPathHook(env.tp, [&](Pass pass, const std::string&) {
    if (pass == Pass::kCount) WaitFor([&] { return release.load(); });
  });
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
  p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadStarted);
  EXPECT_EQ(p.StartReason, 1);
  ExpectZeroCounters(p);
  release = true;
  env.WaitIdle();
  p = env.tp.GetProgress();
  EXPECT_EQ(p.ProcMediaFiles, 6);
  EXPECT_EQ(p.TotalAudioFiles, 6);
  EXPECT_EQ(env.Rows(), 6);

  // A stop during the counting pass ends the run before any file is taken up.
  Peer::SetPathHook(env.tp, [&](Pass pass, const std::string&) {
    if (pass == Pass::kCount) WaitFor([&] { return env.tp.GetProgress().IsStopProcess; });
  });
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
  EXPECT_FALSE(env.tp.StopLoadFiles());
  p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_EQ(p.ProcMediaFiles, 0);
  EXPECT_EQ(env.Rows(), 6);
}

TEST(EngineTest, ConcurrentStartsClaimOnce) {
  ImportEnv env;
  testutil::WriteFile(env.media + "/a.mp3", "a");
  std::atomic<bool> release{false};
  Peer::SetPathHook(env.tp, [&](Pass, const std::string&) { WaitFor([&] { return release.load(); }); });
  std::atomic<int> accepted{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < 8; ++i)
    starters.emplace_back([&, i] {
      if (!env.tp.StartLoadFiles(i + 1, env.media, "")) ++accepted;
    });
  for (auto& t : starters) t.join();
  EXPECT_EQ(accepted.load(), 1);
  const int64_t reason = env.tp.GetProgress().StartReason;
  EXPECT_GE(reason, 1);
  EXPECT_LE(reason, 8);
  release = true;
  env.WaitIdle();
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.tp.GetProgress().StartReason, 0);
}

TEST(EngineTest, StopResetsOnlyTheReasonOfTheRunItStopped) {
  ImportEnv env;
  testutil::WriteFile(env.media + "/a.mp3", "a");
  std::atomic<bool> release{false};
  std::atomic<int> run{1};
  // Run 1 waits in its counting pass for the stop; run 2 waits for release.
  Peer::SetPathHook(env.tp, [&](Pass pass, const std::string&) {
    if (pass != Pass::kCount) return;
    if (run == 1)
      WaitFor([&] { return env.tp.GetProgress().IsStopProcess; });
    else
      WaitFor([&] { return release.load(); });
  });
  // Between the end of run 1 and the stop's reset, another caller starts run 2.
  Error second;
  Peer::SetStopHook(env.tp, [&] {
    if (run != 1) return;  // once
    EXPECT_EQ(env.tp.GetProgress().StartReason, 0);  // run 1 cleared its own reason
    run = 2;
    second = env.tp.StartLoadFiles(9, env.media, "");
  });
  ASSERT_FALSE(env.tp.StartLoadFiles(7, env.media, ""));
  EXPECT_FALSE(env.tp.StopLoadFiles());
  ASSERT_FALSE(second) << second.message();

  LoadProgress p = env.tp.GetProgress();
  EXPECT_TRUE(p.Running());
  EXPECT_EQ(p.StartReason, 9);
  // A refused start sees the running import's reason.
  EXPECT_TRUE(env.tp.StartLoadFiles(1, env.media, ""));
  EXPECT_EQ(env.tp.GetProgress().StartReason, 9);

  release = true;
  env.WaitIdle();
  p = env.tp.GetProgress();
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(env.Rows(), 1);
}

TEST(EngineConcurrencyTest, SnapshotsStaySoundWhileStartsAndStopsRace) {
  ImportEnv env;
  for (int i = 0; i < 12; ++i)
    testutil::WriteFile(env.media + "/f" + std::to_string(i) + ".mp3", "audio " + std::to_string(i));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  // Every snapshot: an active run carries its reason, an idle engine none,
  // and the counters of one run never exceed each other's bounds.
  auto poll = [&] {
    while (!done) {
      const LoadProgress p = env.tp.GetProgress();
      if (p.Running() != (p.StartReason != 0)) ++bad;
      if (p.TPState == localfile::kLoadWalking && p.ProcMediaFiles > p.TotalMediaFiles) ++bad;
      if (p.TotalAudioFiles > p.ProcMediaFiles) ++bad;
    }
  };
  std::thread poller1(poll), poller2(poll);
  std::thread stopper([&] {
    while (!done) {
      EXPECT_FALSE(env.tp.StopLoadFiles());
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int accepted = 0;
  for (int i = 0; i < 20; ++i) {
    if (!env.tp.StartLoadFiles(i + 1, env.media, "")) ++accepted;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  done = true;
  poller1.join();
  poller2.join();
  stopper.join();
  EXPECT_FALSE(env.tp.StopLoadFiles());
  EXPECT_GE(accepted, 1);
  EXPECT_EQ(bad.load(), 0);
  const LoadProgress p = env.tp.GetProgress();
  EXPECT_FALSE(p.Running());
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_LE(env.Rows(), 12);
}
