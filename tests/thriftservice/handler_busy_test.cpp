/*
 * Checks what the service handler does while its busy flag is set, by calling its methods directly
 * on a small catalogue, with no RPC layer between. The flag is set by hand and no import runs, so
 * the answers depend on the flag alone. The first test goes through the methods that obey the busy
 * rule, compares catalogue and settings file with copies taken beforehand, then clears the flag
 * with a stop and shows that changes work again. The second runs the system's own catalogue
 * methods under the same flag and expects them to read and write as usual; its steps build on each
 * other, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::Code;
using handlertest::HandlerEnv;
using handlertest::Res;

// While the busy flag is set, every method that changes the catalogue or the
// settings answers 100 and changes nothing; listings answer present and
// empty; the record getters answer no record; the label listing answers the
// one placeholder. Methods outside the rule answer as usual.
TEST(HandlerBusyTest, BusyFlagRefusesChangesAndEmptiesListings) {
  HandlerEnv env;
  int64_t file = env.cat.AddFile("2021-03-04 05:06:07");
  int64_t detail = env.cat.DetailOf(file);
  env.cat.AddLabel(7, 0, 0, "trip");
  // With a linked label and a file in place the listings would have something to show, so the
  // empty answers below come from the busy rule and not from an empty catalogue.
  env.cat.Link(7, file);
  // Taken after the last set-up step and before the flag is set: anything added later would show
  // up as a change.
  const std::string before = env.cat.Dump();
  const std::string cfgBefore = testutil::ReadFile(env.cfg);
  thriftservice::ThriftServiceImpl& h = env.impl;
  h.isLoadFile = true;

  RPCService::FileLabel label;
  label.LabelName = "new";
  RPCService::AppConfig conf;
  conf.ThumbRootPath = "/elsewhere";
  // The catalogue's ids are 64-bit, those of the interface 32-bit.
  const int32_t f = static_cast<int32_t>(file), d = static_cast<int32_t>(detail);
  // The lambdas give methods with different arguments one shape, so a single loop can check them;
  // a new method under the busy rule needs just a line here.
  const std::vector<std::pair<const char*, std::function<Error(Res*)>>> changing = {
      {"AddFileLabel", [&](Res* r) { return h.AddFileLabel(label, r); }},
      {"UpateFileLabel", [&](Res* r) { return h.UpateFileLabel(label, r); }},
      {"DeleteFileLabel", [&](Res* r) { return h.DeleteFileLabel(7, r); }},
      {"UpdateFileInfoCreateTime", [&](Res* r) { return h.UpdateFileInfoCreateTime("2000-01-01 00:00:00", "x", r); }},
      {"DeleteFileByFileId", [&](Res* r) { return h.DeleteFileByFileId(f, d, r); }},
      {"DeleteFilesByFileId", [&](Res* r) { return h.DeleteFilesByFileId(f, d, r); }},
      {"RemoveFileToRecycleByFileId", [&](Res* r) { return h.RemoveFileToRecycleByFileId(f, d, r); }},
      {"RestoreFileFromRecycleByFileId", [&](Res* r) { return h.RestoreFileFromRecycleByFileId(f, d, r); }},
      {"SaveFileLabelRelates", [&](Res* r) { return h.SaveFileLabelRelates(f, d, std::vector<int32_t>{1, 2}, r); }},
      {"SaveFileLabelRelate", [&](Res* r) { return h.SaveFileLabelRelate(f, d, 3, r); }},
      {"DeleteFileLabelRelate", [&](Res* r) { return h.DeleteFileLabelRelate(f, d, 7, r); }},
      {"UpdateFileRootPath", [&](Res* r) { return h.UpdateFileRootPath(1, "/a", "/b", r); }},
      {"UpdateAppConfig", [&](Res* r) { return h.UpdateAppConfig(conf, r); }},
  };
  for (const auto& [name, call] : changing) {
    Res r;
    // Being busy is an ordinary answer with code 100, not a returned error, so over RPC the client
    // gets a result record and no exception.
    Error err = call(&r);
    EXPECT_FALSE(err) << name << ": " << err.message();
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->Result_, 100) << name;
    EXPECT_EQ(r->ID, 0) << name;
    EXPECT_EQ(r->Error, "") << name;
  }
  // Starts at -1 so that the 0 below must have been written by the call. This method returns a
  // bare number and has no result record to carry the code 100.
  int32_t detailId = -1;
  EXPECT_FALSE(h.SaveFileOfDetail(RPCService::FileDetail{}, &detailId));
  EXPECT_EQ(detailId, 0);
  // Compares the whole catalogue after all the refused calls, so a change made before a refusal
  // would show here too.
  EXPECT_EQ(env.cat.Dump(), before);
  EXPECT_EQ(testutil::ReadFile(env.cfg), cfgBefore);
  // The settings in memory must be untouched as well as the file.
  EXPECT_NE(env.conf.ThumbRootPath(), "/elsewhere");

  platform::thrift::TMapCollector<RPCService::FileInfo> infos;
  std::optional<std::map<int32_t, RPCService::FileDetail>> details;
  std::optional<std::vector<int32_t>> ids1, ids2, ids3;
  std::optional<std::vector<RPCService::FileLabel>> ofLabels;
  std::optional<std::vector<RPCService::RootPath>> roots;
  EXPECT_FALSE(h.GetFileInfos(&infos));
  EXPECT_FALSE(h.GetFileDetails(&details));
  EXPECT_FALSE(h.GetLabelOfFileIds(7, 0, "trip", 0, &ids1));
  EXPECT_FALSE(h.GetFileOfLabelIds(f, &ids2));
  EXPECT_FALSE(h.SearchFiles("", "9", std::nullopt, &ids3));
  EXPECT_FALSE(h.GetFileOfLabels(f, &ofLabels));
  EXPECT_FALSE(h.GetFileRootPaths(&roots));
  // An absent listing would differ from an empty one on the wire, so presence is checked first; it
  // also has to hold before the values are read below.
  ASSERT_TRUE(details && ids1 && ids2 && ids3 && ofLabels && roots);
  EXPECT_TRUE(infos.entries().empty() && details->empty() && ids1->empty() && ids2->empty() && ids3->empty() &&
              ofLabels->empty() && roots->empty());

  std::optional<RPCService::FileInfo> info;
  std::optional<RPCService::FileDetail> one;
  EXPECT_FALSE(h.GetFileInfoByFileId(f, &info));
  EXPECT_FALSE(h.GetFileOfDetailById(d, &one));
  // Both ids name existing records, so the absent answers are due to the flag.
  EXPECT_FALSE(info);
  EXPECT_FALSE(one);

  std::optional<std::map<int32_t, RPCService::FileLabel>> labels;
  EXPECT_FALSE(h.GetFileLabels(&labels));
  ASSERT_TRUE(labels);
  // The real label 7 must not appear: the placeholder under key 0 is the whole listing.
  ASSERT_EQ(labels->size(), 1u);
  const RPCService::FileLabel& p = labels->at(0);
  // The text tells the user that files are being imported and asks them to wait.
  EXPECT_EQ(p.LabelName, "正在导入文件,请等待...");
  EXPECT_EQ(p.FileLabelId, 0);
  EXPECT_EQ(p.LabelType, 0);
  EXPECT_EQ(p.CreateTime, "");

  // Outside the rule: answered in full.
  std::optional<std::map<int32_t, RPCService::FileType>> types;
  EXPECT_FALSE(h.GetFileTypes(&types));
  ASSERT_TRUE(types);
  EXPECT_FALSE(types->empty());
  std::optional<RPCService::AppConfig> got;
  EXPECT_FALSE(h.GetAppConfig(&got));
  ASSERT_TRUE(got);
  // Still the folder from the settings file, as the UpdateAppConfig call above was refused.
  EXPECT_EQ(got->ThumbRootPath, env.work / "thumbs");
  Res r;
  EXPECT_FALSE(h.SetMakeImageThumbnail(&r));
  EXPECT_EQ(Code(r), 0);
  // SetMakeImageThumbnail answers 0 under the flag and must leave it set.
  EXPECT_TRUE(h.IsBusy());

  // A stop clears the flag also when no import runs; the methods work again.
  EXPECT_FALSE(h.StopBatchFileLoad(&r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_FALSE(h.IsBusy());
  // The same label that was refused with 100 above now goes in and gets an id.
  EXPECT_FALSE(h.AddFileLabel(label, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_GT(r->ID, 0);
}

}  // namespace

namespace {

// This system's own catalogue methods have no busy rule: while the flag is
// set (an import runs) they read and change the catalogue as at any time,
// and the 33 beside them still answer 100.
TEST(HandlerBusyTest, OwnCatalogueMethodsWorkWhileTheBusyFlagIsSet) {
  handlertest::HandlerEnv env;
  const int64_t file = env.cat.AddFile("2021-03-04 05:06:07");
  // A second file that stays untagged and is deleted at the end, so the listings can be seen to
  // shrink from two files to one.
  const int64_t other = env.cat.AddFile("2021-03-05 05:06:07");
  env.cat.AddLabel(7, 0, 0, "trip");
  thriftservice::ThriftServiceImpl& h = env.impl;
  h.isLoadFile = true;
  const std::vector<int32_t> ids = {static_cast<int32_t>(file)};

  Res r;
  ASSERT_FALSE(h.DeleteFileByFileId(static_cast<int32_t>(other), 0, &r));
  // One of the methods under the busy rule, called first to show that the flag is in force; the
  // file must survive this call for the later steps to work.
  EXPECT_EQ(Code(r), 100);

  std::optional<RPCService::FilesChanged> fc;
  ASSERT_FALSE(h.TagFiles(ids, 7, &fc));
  EXPECT_EQ(fc->Result, 0);
  EXPECT_EQ(fc->Changed, 1);
  // Tagging again is no error: the file is counted as unchanged instead of changed.
  ASSERT_FALSE(h.TagFiles(ids, 7, &fc));
  EXPECT_EQ(fc->Unchanged, 1);
  std::optional<std::vector<RPCService::FileLabel>> linked;
  ASSERT_FALSE(h.GetLinkedLabels(static_cast<int32_t>(file), &linked));
  ASSERT_EQ(linked->size(), 1u);
  EXPECT_EQ((*linked)[0].FileLabelId, 7);
  ASSERT_FALSE(h.SaveFileText(static_cast<int32_t>(file), 1, "Title", 0, "", &fc));
  EXPECT_EQ(fc->Result, 0);
  // The number before each text says whether that text is to be saved. The first call saves just
  // the title (1, "Title", 0, ""), this one just the note, and the title must survive although an
  // empty one is passed along.
  ASSERT_FALSE(h.SaveFileText(static_cast<int32_t>(file), 0, "", 1, "a note", &fc));
  std::optional<RPCService::FileDetail> text;
  ASSERT_FALSE(h.GetFileText(static_cast<int32_t>(file), &text));
  EXPECT_EQ(text->Title, "Title");
  EXPECT_EQ(text->FileDetail, "a note");
  EXPECT_EQ(text->FileId, file);
  // An unknown file is reported in the answer, with code 1 and a text, while the call itself
  // returns no error.
  ASSERT_FALSE(h.SaveFileText(999, 1, "x", 0, "", &fc));
  EXPECT_EQ(fc->Result, 1);
  EXPECT_EQ(fc->Error, "no file 999");

  std::optional<std::vector<RPCService::FileInfo>> files;
  ASSERT_FALSE(h.ListFiles(RPCService::FileQuery{}, &files));
  EXPECT_EQ(files->size(), 2u);
  ASSERT_FALSE(h.GetFileRecords(ids, &files));
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Title, "Title");
  RPCService::FileQuery bad;
  bad.Terms = "7,nonsense";
  // The listing returns bare records with no place for a code, so terms it cannot read make the
  // call itself return an error.
  EXPECT_TRUE(h.ListFiles(bad, &files));
  std::optional<RPCService::CatalogueCounts> counts;
  ASSERT_FALSE(h.GetCatalogueCounts(&counts));
  EXPECT_EQ(counts->Result, 0);
  EXPECT_EQ(counts->Labels, 1);
  std::optional<std::map<int32_t, RPCService::FileLabel>> listing;
  ASSERT_FALSE(h.GetLabelListing(&listing));
  EXPECT_EQ(listing->count(7), 1u);
  // The one file tagged above, although it was tagged twice.
  EXPECT_EQ(listing->at(7).FileCount, 1);

  ASSERT_FALSE(h.TrashFiles(ids, &fc));
  EXPECT_EQ(fc->Changed, 1);
  ASSERT_FALSE(h.RestoreFiles(ids, &fc));
  EXPECT_EQ(fc->Changed, 1);
  std::optional<RPCService::LabelChanged> lc;
  ASSERT_FALSE(h.AddLabel("x", 0, "", &lc));
  EXPECT_EQ(lc->Result, 0);
  // Copied out because the calls below write their answers into lc again.
  const int32_t added = lc->Id;
  ASSERT_FALSE(h.RenameLabel(added, "y", &lc));
  EXPECT_EQ(lc->Result, 0);
  ASSERT_FALSE(h.DeleteLabel(added, 0, &lc));
  EXPECT_EQ(lc->Result, 0);

  // One good id and one unknown id in the same call: nothing may be deleted.
  ASSERT_FALSE(h.DeleteFiles(std::vector<int32_t>{static_cast<int32_t>(other), 999}, &fc));
  EXPECT_EQ(fc->Result, 1);  // refused whole: 999 names no file
  ASSERT_FALSE(h.DeleteFiles(std::vector<int32_t>{static_cast<int32_t>(other)}, &fc));
  EXPECT_EQ(fc->Result, 0);
  // A count of 1 also shows that the refused call above had left the file in place.
  EXPECT_EQ(fc->Changed, 1);
  ASSERT_FALSE(h.ListFiles(RPCService::FileQuery{}, &files));
  EXPECT_EQ(files->size(), 1u);
  // None of these methods may clear the flag as a side effect, since it still stands for a running
  // import.
  EXPECT_TRUE(h.IsBusy());
}

}  // namespace
