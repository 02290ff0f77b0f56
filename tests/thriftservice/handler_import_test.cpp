#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/MediaFixtures.h"
#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::Code;
using handlertest::HandlerEnv;
using handlertest::Res;
namespace fs = std::filesystem;

// A handler whose engine copy is set up, with an image converter that waits
// while the file "hold" exists, so a test decides when an import may go on.
struct ImportEnv : HandlerEnv {
  std::string media = work / "media";
  std::string hold = work / "hold";
  ImportEnv() {
    const std::string convert = work / "convert.sh";
    testutil::WriteFile(convert, "#!/bin/sh\nwhile [ -e '" + hold + "' ]; do sleep 0.02; done\nexec " +
                                     testutil::kConvert + " \"$@\"\n");
    fs::permissions(convert, fs::perms::owner_all);
    conf.SetThumbRootPath(work / "thumbs");
    engine.Init(convert, testutil::kFfmpeg, conf, db);
    engine.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
    engine.AppCurPath = work.path();
    impl.Init(db, engine, conf);
    for (int i = 0; i < 3; ++i) {
      fs::create_directories(media);
      EXPECT_TRUE(testutil::MakeJpeg(media + "/p" + std::to_string(i) + ".jpg", 20 + i, 20));
    }
  }
  RPCService::FileLoadPrcInfo Progress() {
    std::optional<RPCService::FileLoadPrcInfo> p;
    EXPECT_FALSE(impl.GetBatchFileLoadState(&p));
    return p ? *p : RPCService::FileLoadPrcInfo{};
  }
  void WaitEngineIdle() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (impl.tp->IsStartLoadFiles()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import does not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int32_t AddLabel() {
    RPCService::FileLabel l;
    l.LabelName = "x";
    Res r;
    EXPECT_FALSE(impl.AddFileLabel(l, &r));
    return Code(r);
  }
};

// The busy flag follows the import only when the progress is asked for:
// not set by the start, set by a progress call while the import runs, still
// set after it ended until the next progress call.
TEST(HandlerImportTest, BusyFlagFollowsTheProgressCalls) {
  ImportEnv env;
  RPCService::FileLoadPrcInfo p = env.Progress();
  EXPECT_EQ(p.State, 0);
  EXPECT_EQ(p.TotalMediaFiles, 0);
  EXPECT_EQ(p.SrcRootPath, "");
  EXPECT_EQ(p.TaskResultFile, "");

  testutil::WriteFile(env.hold, "");
  Res r;
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.media, "", &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(env.AddLabel(), 0) << "the start alone sets no busy flag";
  p = env.Progress();
  EXPECT_EQ(p.State, 1);
  EXPECT_EQ(p.SrcRootPath, env.media);
  EXPECT_TRUE(env.impl.IsBusy());
  EXPECT_EQ(env.AddLabel(), 100);
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.work / "elsewhere", "", &r));
  EXPECT_EQ(Code(r), 1);
  EXPECT_EQ(env.Progress().SrcRootPath, env.media);

  fs::remove(env.hold);
  env.WaitEngineIdle();
  EXPECT_EQ(env.AddLabel(), 100) << "no progress call since the end";
  p = env.Progress();
  EXPECT_EQ(p.State, 0);
  EXPECT_EQ(p.TotalMediaFiles, 3);
  EXPECT_EQ(p.ProcMediaFiles, 3);
  EXPECT_EQ(p.TotalImageFiles, 3);
  EXPECT_NE(p.CurrentFileName, "");
  EXPECT_NE(p.ThumbnailFileName, "");
  EXPECT_FALSE(env.impl.IsBusy());
  EXPECT_EQ(env.AddLabel(), 0);

  // A report from any earlier run is named with a forward slash.
  testutil::WriteFile(env.work / "dfile/dfile.json", "{}");
  EXPECT_EQ(env.Progress().TaskResultFile, env.work.path() + "/dfile/dfile.json");
}

// A stop returns once the import thread has ended and clears the flag.
TEST(HandlerImportTest, StopWaitsForTheImportToEnd) {
  ImportEnv env;
  testutil::WriteFile(env.hold, "");
  Res r;
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.media, "", &r));
  EXPECT_EQ(env.Progress().State, 1);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fs::remove(env.hold);
  });
  ASSERT_FALSE(env.impl.StopBatchFileLoad(&r));
  release.join();
  EXPECT_EQ(Code(r), 0);
  EXPECT_FALSE(env.impl.IsBusy());
  EXPECT_FALSE(env.impl.tp->IsStartLoadFiles());
  EXPECT_EQ(env.Progress().State, 0);
  // A finished engine starts again.
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.media, "", &r));
  EXPECT_EQ(Code(r), 0);
  env.WaitEngineIdle();
}

// Paths that the engine refuses are an error of the call (answered as the
// method's exception), never a Result code: nothing starts, and the engine's
// progress still shows no import.
TEST(HandlerImportTest, RefusedPathsAreAnErrorAndStartNothing) {
  ImportEnv env;
  const std::pair<std::string, std::string> cases[] = {
      {env.media, "/../outside"}, {env.media, std::string("/a\0b", 4)}, {env.media + std::string("\0x", 2), ""}};
  for (const auto& [root, sub] : cases) {
    for (bool own : {false, true}) {
      Res r;
      RPCService::ImportOptions reread;
      reread.Reread = 1;
      Error err = own ? env.impl.StartImport(root, sub, reread, &r) : env.impl.StartBatchFileLoad(root, sub, &r);
      ASSERT_TRUE(err) << sub;
      EXPECT_EQ(err.message().rfind("Fail to StartLoadFiles, the ", 0), 0u) << err.message();
      EXPECT_FALSE(r.has_value());
    }
    EXPECT_FALSE(env.impl.tp->IsStartLoadFiles());
    RPCService::FileLoadPrcInfo p = env.Progress();
    EXPECT_EQ(p.State, 0);
    EXPECT_EQ(p.SrcRootPath, "");
  }
  EXPECT_EQ(env.AddLabel(), 0);
}


// StartImport starts the same run as StartBatchFileLoad: the same progress,
// busy flag and refusal while either runs; its options reach the outcome.
TEST(HandlerImportTest, StartImportSharesTheRunAndItsBusyRule) {
  ImportEnv env;
  testutil::WriteFile(env.hold, "");
  Res r;
  RPCService::ImportOptions reread;
  reread.Reread = 1;
  ASSERT_FALSE(env.impl.StartImport(env.media, "", reread, &r));
  EXPECT_EQ(Code(r), 0);
  RPCService::FileLoadPrcInfo p = env.Progress();
  EXPECT_EQ(p.State, 1);
  EXPECT_EQ(p.SrcRootPath, env.media);
  EXPECT_TRUE(env.impl.IsBusy());
  EXPECT_EQ(env.AddLabel(), 100);
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.work / "elsewhere", "", &r));
  EXPECT_EQ(Code(r), 1);
  ASSERT_FALSE(env.impl.StartImport(env.work / "elsewhere", "", RPCService::ImportOptions(), &r));
  EXPECT_EQ(Code(r), 1);
  EXPECT_EQ(env.Progress().SrcRootPath, env.media);
  fs::remove(env.hold);
  env.WaitEngineIdle();

  std::optional<RPCService::ImportOutcome> o;
  ASSERT_FALSE(env.impl.GetImportOutcome(&o));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Reread, 1);
  EXPECT_EQ(o->NewImageFiles, 3);
  EXPECT_EQ(o->DatesMended, 0);
  EXPECT_EQ(o->PlacesAdded, 0);
  EXPECT_EQ(env.Progress().State, 0);
  EXPECT_EQ(env.AddLabel(), 0);

  // A run that StartBatchFileLoad starts has no options.
  ASSERT_FALSE(env.impl.StartBatchFileLoad(env.media, "", &r));
  env.WaitEngineIdle();
  ASSERT_FALSE(env.impl.GetImportOutcome(&o));
  EXPECT_EQ(o->Reread, 0);
  EXPECT_EQ(o->AlreadyCatalogued, 3);
  EXPECT_EQ(o->FilesRead, 0);  // known by their looks

  // Verify reaches the run: every photo is read again, with the same outcome.
  RPCService::ImportOptions verify;
  verify.Verify = 1;
  ASSERT_FALSE(env.impl.StartImport(env.media, "", verify, &r));
  EXPECT_EQ(Code(r), 0);
  env.WaitEngineIdle();
  ASSERT_FALSE(env.impl.GetImportOutcome(&o));
  int64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(env.media)) bytes += static_cast<int64_t>(e.file_size());
  EXPECT_EQ(o->FilesRead, 3);
  EXPECT_EQ(o->BytesRead, bytes);
  EXPECT_EQ(o->AlreadyCatalogued, 3);
  EXPECT_EQ(o->NewImageFiles, 0);
}

}  // namespace
