/*
 * Runs the Thrift handler over a catalogue that is not open and checks how its calls degrade. A
 * table of calls that must fail goes through one loop, and the calls that must still succeed are
 * checked singly after it. Both halves share one environment, so the second also sees whatever
 * state the failed calls left behind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::HandlerEnv;
using handlertest::Res;

// With a catalogue that never opened, every method that needs it returns an
// error (answered as an internal-error exception); the in-memory readers
// answer empty; the computer information answers 0, 0; an import cannot start.
TEST(HandlerClosedCatalogueTest, MethodsFailOrAnswerEmpty) {
  HandlerEnv env(/*open=*/false);
  thriftservice::ThriftServiceImpl& h = env.impl;
  platform::thrift::TMapCollector<RPCService::FileInfo> infos;
  std::optional<std::map<int32_t, RPCService::FileDetail>> details;
  std::optional<std::map<int32_t, RPCService::FileLabel>> labels;
  std::optional<std::vector<int32_t>> ids;
  std::optional<std::vector<RPCService::FileLabel>> ofLabels;
  std::optional<RPCService::FileInfo> info;
  std::optional<RPCService::FileDetail> detail;
  // A plain integer has no empty state, so the loop cannot check it; SaveFileOfDetail is judged by
  // its error alone.
  int32_t detailId = 0;
  Res r;
  // The lambdas capture by reference and run only in the loop below, so the output variables have
  // to be declared before the table and outlive it.
  const std::vector<std::pair<const char*, std::function<Error()>>> failing = {
      {"GetFileInfos", [&] { return h.GetFileInfos(&infos); }},
      {"GetFileDetails", [&] { return h.GetFileDetails(&details); }},
      {"GetFileLabels", [&] { return h.GetFileLabels(&labels); }},
      {"GetLabelOfFileIds", [&] { return h.GetLabelOfFileIds(1, 0, "", 0, &ids); }},
      {"GetFileInfoByFileId", [&] { return h.GetFileInfoByFileId(1, &info); }},
      {"GetFileOfDetailById", [&] { return h.GetFileOfDetailById(1, &detail); }},
      {"GetFileOfLabels", [&] { return h.GetFileOfLabels(1, &ofLabels); }},
      {"GetFileOfLabelIds", [&] { return h.GetFileOfLabelIds(1, &ids); }},
      {"SearchFiles", [&] { return h.SearchFiles("", "9", std::nullopt, &ids); }},
      {"AddFileLabel", [&] { return h.AddFileLabel(RPCService::FileLabel{}, &r); }},
      {"UpateFileLabel", [&] { return h.UpateFileLabel(RPCService::FileLabel{}, &r); }},
      {"DeleteFileLabel", [&] { return h.DeleteFileLabel(1, &r); }},
      {"SaveFileLabelRelate", [&] { return h.SaveFileLabelRelate(1, 1, 1, &r); }},
      {"SaveFileLabelRelates", [&] { return h.SaveFileLabelRelates(1, 1, std::vector<int32_t>{1}, &r); }},
      {"DeleteFileLabelRelate", [&] { return h.DeleteFileLabelRelate(1, 1, 1, &r); }},
      {"DeleteFileByFileId", [&] { return h.DeleteFileByFileId(1, 1, &r); }},
      {"DeleteFilesByFileId", [&] { return h.DeleteFilesByFileId(1, 1, &r); }},
      {"RemoveFileToRecycleByFileId", [&] { return h.RemoveFileToRecycleByFileId(1, 1, &r); }},
      {"RestoreFileFromRecycleByFileId", [&] { return h.RestoreFileFromRecycleByFileId(1, 1, &r); }},
      {"UpdateFileInfoCreateTime", [&] { return h.UpdateFileInfoCreateTime("", "", &r); }},
      {"UpdateFileRootPath", [&] { return h.UpdateFileRootPath(1, "", "", &r); }},
      {"SaveFileOfDetail", [&] { return h.SaveFileOfDetail(RPCService::FileDetail{}, &detailId); }},
      {"StartBatchFileLoad", [&] { return h.StartBatchFileLoad(env.work.path(), "", &r); }},
  };
  for (const auto& [name, call] : failing) {
    // Cleared before each call, so a Result left by one method is not blamed on the next.
    r.reset();
    Error err = call();
    EXPECT_TRUE(err) << name;
    // A failed call must leave no Result that could be read as a code. For calls that take another
    // output this holds trivially.
    EXPECT_FALSE(r) << name;
  }

  std::optional<std::map<int32_t, RPCService::FileType>> types;
  std::optional<std::vector<RPCService::RootPath>> roots;
  std::optional<RPCService::ComputerInfo> pc;
  std::optional<RPCService::FileLoadPrcInfo> progress;
  EXPECT_FALSE(h.GetFileTypes(&types));
  EXPECT_FALSE(h.GetFileRootPaths(&roots));
  EXPECT_FALSE(h.GetComputerInfo(&pc));
  EXPECT_FALSE(h.GetBatchFileLoadState(&progress));
  // Stops the test here if an answer is missing, because the lines below dereference all four
  // optionals.
  ASSERT_TRUE(types && roots && pc && progress);
  EXPECT_TRUE(types->empty());
  EXPECT_TRUE(roots->empty());
  // The identifier is filled in even though the catalogue is closed; only the position falls back
  // to zeros.
  EXPECT_FALSE(pc->PCUUID.empty());
  EXPECT_EQ(pc->Lat, 0);
  EXPECT_EQ(pc->Long, 0);
  // The table's StartBatchFileLoad failed, so the progress must still show no import running.
  EXPECT_EQ(progress->State, 0);
  EXPECT_FALSE(h.IsBusy());
}

}  // namespace
