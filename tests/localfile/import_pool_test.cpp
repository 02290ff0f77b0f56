// Imports whose thumbnail tools run side by side on the service's tool pool:
// the same outcome as one tool at a time, stops and kills mid-run, a hung
// tool, and the pool's bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/fileprocess_peer.h"
#include "localfile/toolpool.h"
#include "support/LogCapture.h"

using importtest::ImportEnv;
using importtest::SetMtime;
using Peer = localfile::ThumbProcessTestPeer;

namespace {

const char* kOld = "2015-06-07 08:09:10";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An executable shell script.
// The lines only one of two runs logged, for a failure's message.
std::string LinesApart(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::multiset<std::string> onlyA(a.begin(), a.end()), onlyB(b.begin(), b.end());
  for (const std::string& line : b) {
    auto it = onlyA.find(line);
    if (it != onlyA.end()) {
      onlyA.erase(it);
      onlyB.erase(onlyB.find(line));
    }
  }
  std::string text;
  for (const std::string& line : onlyA) text += "\n  first only: " + line;
  for (const std::string& line : onlyB) text += "\n  second only: " + line;
  return text.empty() ? "\n  the same lines in another order" : text;
}

std::string Script(const std::string& path, const std::string& body) {
  testutil::WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A stand-in converter that counts its runs at once in `dir` (see
// testutil::WriteCountingTool) and takes `seconds`.
std::string CountingConverter(const std::string& dir, const std::string& seconds) {
  return testutil::WriteCountingTool(dir, "convert", seconds);
}

// Live processes whose command line names `program` (a script's shell
// names the script).
int ProcessesRunning(const std::string& program) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = testutil::ReadFile(e.path().string() + "/cmdline");
    if (cmdline.find(program) == std::string::npos) continue;
    const std::string stat = testutil::ReadFile(e.path().string() + "/stat");
    if (stat.find(") Z ") == std::string::npos) ++n;
  }
  return n;
}

// Every thumbnail file below `root` (relative path -> size) and the number
// of files of the tools' temporary form.
std::map<std::string, uintmax_t> ThumbFiles(const std::string& root, int* temporaries = nullptr) {
  std::map<std::string, uintmax_t> out;
  if (temporaries) *temporaries = 0;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.rfind(".thumb-", 0) == 0) {
      if (temporaries) ++*temporaries;
      continue;
    }
    out[e.path().string().substr(root.size())] = e.file_size();
  }
  return out;
}

// Catalogued photos and videos whose thumbnail file is missing.
std::vector<std::string> WithoutThumbnail(ImportEnv& env) {
  std::vector<std::string> missing;
  const std::string rows = env.cat.QueryText(
      "SELECT group_concat(FileName||'|'||ThumbnailPath, char(10)) FROM MediaFile WHERE ThumbnailPath<>''");
  std::istringstream in(rows);
  std::string line;
  while (std::getline(in, line)) {
    const size_t bar = line.find('|');
    if (!testutil::Exists(env.thumbs + line.substr(bar + 1))) missing.push_back(line.substr(0, bar));
  }
  return missing;
}

// What a run leaves that a user or a later run can see.
struct Outcome {
  std::string rows;
  std::string report;
  std::vector<int64_t> counters;
  std::vector<std::string> walkLines;  // in order: every log line not written by a tool job
  std::vector<std::string> allLines;   // sorted: every log line
  std::map<std::string, uintmax_t> thumbs;
};

// The fixture tree, imported in two runs (the second after a move) with
// `workers` tools at once.
Outcome ImportFixtureTree(int workers) {
  Outcome o;
  ImportEnv env({}, workers);
  EXPECT_EQ(env.tp.Tools->Workers(), workers);
  // Several tools at once: one thread for each converter run.
  EXPECT_EQ(env.tp.TObj.ConverterThreads, workers > 1 ? 1 : 0);
  const std::string m = env.media;
  for (int i = 0; i < 10; ++i) {
    const bool landscape = i % 2 == 0;
    EXPECT_TRUE(importtest::Jpeg(m + "/a/p" + std::to_string(i) + ".jpg", landscape ? 60 + i : 40 + i,
                                 landscape ? 40 + i : 60 + i));
  }
  EXPECT_TRUE(importtest::Jpeg(m + "/a/turned.jpg", 64, 48));
  // Large enough to be shrunk while decoding (to 4/8), and turned.
  EXPECT_TRUE(importtest::Jpeg(m + "/a/large.jpg", 2400, 1800));
  EXPECT_TRUE(testutil::SetExif(m + "/a/large.jpg", {"set Exif.Image.Orientation 8"}));
  EXPECT_TRUE(testutil::SetExif(m + "/a/turned.jpg", {"set Exif.Image.Orientation 6"}));
  std::filesystem::create_directories(m + "/b");
  std::filesystem::copy_file(m + "/a/p0.jpg", m + "/b/copy-of-p0.jpg");
  EXPECT_TRUE(importtest::Jpeg(m + "/old/moving.jpg", 50, 30));
  EXPECT_TRUE(importtest::Video(m + "/v/clip.mp4", 2.5, 160, 120));
  testutil::WriteFile(m + "/a/broken.jpg", "not a picture at all");
  testutil::WriteFile(m + "/notes.txt", "n");
  for (const auto& e : std::filesystem::recursive_directory_iterator(m))
    if (e.is_regular_file()) SetMtime(e.path().string(), kOld);
  SetMtime(m + "/b/copy-of-p0.jpg", "2016-01-01 00:00:00");

  testutil::LogCapture log;
  env.Run("/old");
  std::filesystem::create_directories(m + "/new");
  std::filesystem::rename(m + "/old/moving.jpg", m + "/new/moving.jpg");
  env.Run();

  o.rows = env.cat.QueryText(
      "SELECT group_concat(r, char(10)) FROM (SELECT FileId||'|'||FilePath||'|'||ThumbnailPath||'|'||FileName||'|'||"
      "CreateTime||'|'||ModifyTime||'|'||FileSize||'|'||FileMD5||'|'||FileTypeId||'|'||RootPathId||'|'||"
      "Isinvalid||'|'||Lat||'|'||Long||'|'||FileState AS r FROM MediaFile ORDER BY FileId)");
  nlohmann::json report = nlohmann::json::parse(testutil::ReadFile(env.app + "/dfile/dfile.json"));
  report.erase("begintime");
  report.erase("endtime");
  o.report = ReplaceAll(report.dump(), m, "<media>");
  const localfile::LoadProgress p = env.tp.GetProgress();
  o.counters = {p.TPState,         p.TotalDirs,        p.TotalMediaFiles,  p.TotalUnknownFiles,
                p.ProcMediaFiles,  p.ProcUnknownFiles, p.TotalImageFiles,  p.TotalVideoFiles,
                p.TotalAudioFiles, p.FailedFiles};
  const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  for (const vlog::LogRecord& r : log.Records()) {
    std::string line = ReplaceAll(ReplaceAll(r.message, env.thumbs, "<thumbs>"), m, "<media>");
    line = std::string(vlog::LevelShortName(r.level)) + " " + std::regex_replace(line, stamp, "<time>");
    const bool byJob = r.source.find("ThumbObject") != std::string::npos ||
                       r.source.find("handOver") != std::string::npos;
    if (!byJob) o.walkLines.push_back(line);
    o.allLines.push_back(line);
  }
  std::sort(o.allLines.begin(), o.allLines.end());
  o.thumbs = ThumbFiles(env.thumbs);
  return o;
}

}  // namespace

TEST(ToolWorkersTest, SettingCoresAndMemory) {
  constexpr uint64_t GiB = 1ull << 30;
  struct Case {
    int setting, cores;
    uint64_t memory;
    int workers;
  } cases[] = {
      {0, 8, 64 * GiB, 8},       // every core
      {0, 8, 2 * GiB, 4},        // 512 MiB each
      {0, 8, GiB / 4, 1},        // never less than one
      {0, 2, UINT64_MAX, 2},     // memory unknown: the cores
      {0, 0, 64 * GiB, 1},       // no core reported
      {1, 8, 64 * GiB, 1},       // the setting, as the tools ran before
      {16, 2, GiB / 4, 16},      // the setting over everything
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localfile::ChooseToolWorkers(c.setting, c.cores, c.memory, localfile::kToolRunBytes), c.workers)
        << c.setting << " " << c.cores << " " << c.memory;
  }
}

// The same tree gives the same catalogue, report, counters, log lines and
// thumbnails with one tool at a time and with eight.
TEST(ImportPoolTest, SameOutcomeWithOneToolAndWithEight) {
  const Outcome one = ImportFixtureTree(1);
  const Outcome eight = ImportFixtureTree(8);
  EXPECT_EQ(one.rows, eight.rows);
  EXPECT_EQ(std::count(one.rows.begin(), one.rows.end(), '\n'), 14) << one.rows;  // 15 files catalogued: not the copy
  EXPECT_EQ(one.report, eight.report);
  EXPECT_NE(one.report.find("copy-of-p0.jpg"), std::string::npos);
  EXPECT_NE(one.report.find("moving.jpg"), std::string::npos);
  EXPECT_EQ(one.counters, eight.counters);
  EXPECT_TRUE(one.walkLines == eight.walkLines) << LinesApart(one.walkLines, eight.walkLines);
  EXPECT_TRUE(one.allLines == eight.allLines) << LinesApart(one.allLines, eight.allLines);
  EXPECT_EQ(one.thumbs, eight.thumbs);
  // Every photo but the broken one and the copy, the video, and the moved
  // photo's thumbnail at its old place as well.
  EXPECT_EQ(one.thumbs.size(), 15u);
}

// A stop ends the walk at the next path and drops the thumbnails under way
// (the run's tools are killed, its queued jobs dropped); the next import
// leaves every catalogued file with its thumbnail.
TEST(ImportPoolTest, StopMidRunThenTheNextImportLeavesEveryCataloguedFileWithItsThumbnail) {
  ImportEnv env({}, 4);
  testutil::TempDir tool;
  env.tp.ImageConvert = CountingConverter(tool.path(), "0.3");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(importtest::Jpeg(env.media + "/p" + std::to_string(100 + i) + ".jpg", 20 + i, 10));
  std::thread stopper;
  Peer::SetPathHook(env.tp, [&](localfile::LoadPass pass, const std::string& path) {
    if (pass != localfile::LoadPass::kImport || path.find("p109") == std::string::npos) return;
    stopper = std::thread([&] { (void)env.tp.StopLoadFiles(); });
    while (!env.tp.GetProgress().IsStopProcess) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  env.Run();
  if (stopper.joinable()) stopper.join();
  EXPECT_EQ(env.tp.GetProgress().TPState, localfile::kLoadFinished);
  EXPECT_TRUE(env.tp.GetProgress().Stopped);
  EXPECT_EQ(env.Rows(), 10);
  int temporaries = -1;
  EXPECT_LE(ThumbFiles(env.thumbs, &temporaries).size(), 10u);
  EXPECT_EQ(temporaries, 0);
  EXPECT_LE(testutil::ToolCount(tool.path(), "max"), 4);

  Peer::SetPathHook(env.tp, nullptr);
  env.Run();
  EXPECT_FALSE(env.tp.GetProgress().Stopped);
  EXPECT_EQ(env.Rows(), 20);
  EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
  EXPECT_EQ(ThumbFiles(env.thumbs, &temporaries).size(), 20u);
  EXPECT_EQ(temporaries, 0);
}

// A thumbnail queued or being made counts as present: a copy of a photo met
// while its thumbnail is under way does not queue it a second time.
TEST(ImportPoolTest, ThumbnailUnderWayIsNotQueuedTwice) {
  ImportEnv env({}, 4);
  testutil::TempDir tool;
  env.tp.ImageConvert = CountingConverter(tool.path(), "0.5");
  ASSERT_TRUE(importtest::Jpeg(env.media + "/a.jpg", 30, 20));
  std::filesystem::copy_file(env.media + "/a.jpg", env.media + "/b.jpg");
  SetMtime(env.media + "/a.jpg", kOld);
  SetMtime(env.media + "/b.jpg", "2016-01-01 00:00:00");
  env.Run();
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(testutil::ToolRuns(tool.path()), 1);
  EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
}

// A tool that hangs is killed at its time limit; the run ends, the file stays
// catalogued without its thumbnail, and the next run makes it.
TEST(ImportPoolTest, HungToolIsKilledAtItsLimitAndTheRunEnds) {
  ImportEnv env({}, 2);
  testutil::TempDir tool;
  env.tp.ImageConvert = Script(tool / "convert", "exec sleep 60\n");
  env.tp.TObj.PictureLimitMs = 300;
  ASSERT_TRUE(importtest::Jpeg(env.media + "/hung.jpg", 30, 20));
  testutil::LogCapture log;
  const auto began = std::chrono::steady_clock::now();
  env.Run();
  // Does not hang: far above the limit, and below the tool's own end.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(40));
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>{"hung.jpg"});
  bool logged = false;
  for (const std::string& line : log.Messages(vlog::Level::ERROR))
    logged = logged || line.find("ran longer than 0 s and was killed") != std::string::npos;
  EXPECT_TRUE(logged);

  // The healthy tool gets the usual limit: on a loaded machine a real
  // converter can take longer than the short one above.
  env.tp.ImageConvert = testutil::kConvert;
  env.tp.TObj.PictureLimitMs = localfile::ThumbObject::kPictureLimitMs;
  env.Run();
  EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
}

// The service stopping kills the running tools and drops the queued jobs:
// the run ends soon, and no tool starts after the stop.
TEST(ImportPoolTest, ServiceStopKillsRunningToolsAndDropsQueuedJobs) {
  ImportEnv env({}, 2);
  testutil::TempDir tool;
  env.tp.ImageConvert = CountingConverter(tool.path(), "60");
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(importtest::Jpeg(env.media + "/p" + std::to_string(i) + ".jpg", 20 + i, 10));
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testutil::ToolRuns(tool.path()) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(testutil::ToolRuns(tool.path()), 2);
  const auto stopped = std::chrono::steady_clock::now();
  env.tp.StopTools();
  env.WaitIdle();
  // Does not hang: far above the moment a stop takes, and below the tools'
  // own end (60 s).
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(40));
  EXPECT_EQ(testutil::ToolRuns(tool.path()), 2);
  int temporaries = -1;
  EXPECT_EQ(ThumbFiles(env.thumbs, &temporaries).size(), 0u);
  EXPECT_EQ(temporaries, 0);
}

// Run by the test below in a process of its own: imports the media folder
// named by the environment into its thumbnail folder.
TEST(ImportPoolChild, ImportsTheFolderNamedByTheEnvironment) {
  const char* dir = std::getenv("VL_IMPORT_CHILD_DIR");
  if (dir == nullptr) GTEST_SKIP() << "run by KilledImportLeavesNoTruncatedThumbnail";
  ImportEnv env({}, 4);
  env.tp.ImageConvert = std::getenv("VL_IMPORT_CHILD_TOOL");
  env.conf.SetThumbRootPath(std::string(dir) + "/thumbs");
  ASSERT_FALSE(env.tp.StartLoadFiles(1, std::string(dir) + "/media", ""));
  env.WaitIdle();
}

// SIGKILL while tools write: no thumbnail is ever half written, and the next
// process's run removes what the killed tools left and makes every thumbnail.
TEST(ImportPoolTest, KilledImportLeavesNoTruncatedThumbnail) {
  testutil::TempDir dir;
  testutil::TempDir tool;
  const std::string slow = CountingConverter(tool.path(), "0.4");
  for (int i = 0; i < 24; ++i)
    ASSERT_TRUE(importtest::Jpeg(dir / ("media/p" + std::to_string(i) + ".jpg"), 20 + i, 10));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto start = [&](const std::string& converter) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("VL_IMPORT_CHILD_DIR", dir.path().c_str(), 1);
      ::setenv("VL_IMPORT_CHILD_TOOL", converter.c_str(), 1);
      ::execl(self.c_str(), self.c_str(), "--gtest_filter=ImportPoolChild.*", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  const pid_t first = start(slow);
  ASSERT_GT(first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (testutil::ToolRuns(tool.path()) < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // tools are between their two halves
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The killed run's tools go on to their end; wait for the last of them.
  const auto toolsEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ProcessesRunning(slow) > 0 && std::chrono::steady_clock::now() < toolsEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ProcessesRunning(slow), 0) << "a tool of the killed run never ended";
  int leftovers = 0;
  const auto afterKill = ThumbFiles(dir / "thumbs", &leftovers);
  for (const auto& [name, size] : afterKill) EXPECT_EQ(size, 22u) << name << " is cut short";
  EXPECT_GT(leftovers, 0) << "the kill came after every tool had ended";
  EXPECT_LT(afterKill.size(), 24u);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next process starts a second later
  const pid_t second = start(Script(tool / "quick", "for a; do out=$a; done\nprintf 'first half,second half' > \"$out\"\n"));
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto after = ThumbFiles(dir / "thumbs", &leftovers);
  EXPECT_EQ(after.size(), 24u);
  for (const auto& [name, size] : after) EXPECT_EQ(size, 22u) << name;
  EXPECT_EQ(leftovers, 0);
}

// However many callers hand jobs over, no more than the pool's size of
// tools run at once; each caller's ticket tells when its own job has ended.
TEST(ToolPoolConcurrencyTest, ToolsAtOnceNeverPassThePoolSize) {
  testutil::TempDir tool;
  const std::string converter = CountingConverter(tool.path(), "0.05");
  localfile::ToolPool pool(3);
  localfile::ThumbObject maker;
  maker.Init(converter, converter);
  maker.Cancel = pool.CancelFlag();
  testutil::TempDir out;
  std::vector<std::thread> callers;
  std::atomic<int> ran{0};
  for (int i = 0; i < 24; ++i) {
    callers.emplace_back([&, i] {
      const std::string dest = out / ("t" + std::to_string(i) + ".png");
      auto ticket = pool.Submit(dest, [&, dest] {
        (void)maker.Thumbnail(datalayer::ThumbKind::kImage, "/dev/null", 320, 240, dest);
      }, nullptr);
      if (ticket->Wait() && testutil::Exists(dest)) ++ran;
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(ran.load(), 24);
  EXPECT_EQ(testutil::ToolRuns(tool.path()), 24);
  EXPECT_LE(testutil::ToolCount(tool.path(), "max"), 3);
  EXPECT_GE(testutil::ToolCount(tool.path(), "max"), 2) << "the tools never overlapped";
  EXPECT_FALSE(pool.Pending(out / "t0.png"));
}
