// An import and 64 phones at once share the service's one tool pool: no
// more tools run at once than the pool's size, and an upload waiting for its
// thumbnail lets the other phones' requests go on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/toolpool.h"
#include "restapi/UploadFixture.h"

namespace {

using linktest::UploadFixture;

// A stand-in converter that counts, under flock in `dir`, the runs at once
// of all tools ("now", "max") and of those with its own `tag`, takes
// `seconds` and writes a small picture to its last argument.
std::string CountingTool(const std::string& dir, const std::string& tag, const std::string& seconds) {
  for (const std::string& name : {std::string("now"), std::string("max"), "now-" + tag, "max-" + tag}) {
    if (!testutil::Exists(dir + "/" + name)) testutil::WriteFile(dir + "/" + name, "0\n");
  }
  const std::string path = dir + "/" + tag;
  const std::string count =
      "flock \"$d/lock\" sh -c 'd=$1; t=$2; "
      "n=$(($(cat $d/now)+1)); echo $n > $d/now; [ $n -gt $(cat $d/max) ] && echo $n > $d/max; "
      "m=$(($(cat $d/now-$t)+1)); echo $m > $d/now-$t; [ $m -gt $(cat $d/max-$t) ] && echo $m > $d/max-$t; "
      "echo x >> $d/runs' sh \"$d\" " + tag + "\n";
  const std::string uncount =
      "flock \"$d/lock\" sh -c 'd=$1; t=$2; echo $(($(cat $d/now)-1)) > $d/now; "
      "echo $(($(cat $d/now-$t)-1)) > $d/now-$t' sh \"$d\" " + tag + "\n";
  testutil::WriteFile(path, "#!/bin/sh\nd='" + dir + "'\nfor a; do out=$a; done\n" + count + "sleep " + seconds +
                                "\nprintf png > \"$out\"\n" + uncount);
  ::chmod(path.c_str(), 0755);
  return path;
}

int Read(const std::string& path) {
  const std::string text = testutil::ReadFile(path);
  return text.empty() ? 0 : std::stoi(text);
}

}  // namespace

TEST(UploadStormTest, ToolsAtOnceStayWithinThePoolUnderAnImportAndSixtyFourPhones) {
  constexpr int kWorkers = 3;
  constexpr int kPhones = 64;
  testutil::TempDir tools;
  auto pool = std::make_shared<localfile::ToolPool>(kWorkers);

  UploadFixture f;
  f.tp.TObj.Init(CountingTool(tools.path(), "upload", "0.1"), testutil::kFfmpeg);
  f.tp.TObj.Cancel = pool->CancelFlag();
  f.tp.Tools = pool;
  f.Restart();  // the link takes its copy of the engine now

  importtest::ImportEnv env;
  env.tp.Tools = pool;
  env.tp.TObj.Cancel = pool->CancelFlag();
  env.tp.ImageConvert = CountingTool(tools.path(), "import", "0.1");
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
  const std::string runs = testutil::ReadFile(tools / "runs");
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), kPhones + 24);
  EXPECT_LE(Read(tools / "max"), kWorkers);
  // Uploads' tools overlapped: a phone waiting for its thumbnail did not
  // hold the link's lock.
  EXPECT_GE(Read(tools / "max-upload"), 2);
  EXPECT_EQ(Read(tools / "now"), 0);
}
