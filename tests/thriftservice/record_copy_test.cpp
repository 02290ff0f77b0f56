/*
 * Checks the conversion between catalogue records and their RPC counterparts in both directions.
 * Nearly every field gets a distinct value, and the converted record is compared as text, so a
 * swapped or dropped field shows up. Values above 32 bits show which fields are narrowed on the
 * way out. For labels, a round trip also shows what the RPC form cannot carry and what FromRpc
 * puts in its place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "thriftservice/RecordCopy.h"

using thriftservice::FromRpc;
using thriftservice::ToRpc;

TEST(RpcRecordCopyTest, FileInfoTakesEveryFieldNarrowingAllButTheSize) {
  // The low 32 bits are all zero, so narrowing kHigh + n leaves n: kHigh + 1 arrives as 1.
  const int64_t kHigh = int64_t{1} << 32;  // lost in an i32 field
  datalayer::FileInfo in;
  in.FileId = kHigh + 1;
  in.FileTypeId = 2147483648;  // arrives as -2147483648
  in.FileAttr = datalayer::FromInt<datalayer::FileAttr>(kHigh + 3);  // no name has 3: it passes through
  in.FileType = datalayer::ThumbKind::kVideo;
  in.FileDetailId = 5;
  in.FileLabelId = 6;
  in.RootPathId = 7;
  in.FileLabelCount = 8;
  in.FileName = "name";
  in.FileSource = datalayer::FromInt<datalayer::FileSource>(10);
  in.ImportTime = "import";
  in.CreateTime = "create";
  in.ModifyTime = "modify";
  in.FileState = 14;
  // 5 x 4294967296 + 15 = 21474836495, the number expected in the text; narrowed to 32 bits it
  // would be 15.
  in.FileSize = 5 * kHigh + 15;  // copied whole
  in.FileMD5 = "md5";
  in.FilePath = "path";
  in.IsInvalid = 18;
  in.Lat = -19;
  in.Long = kHigh - 20;  // arrives as -20
  in.CrtlLevel = 21;
  in.ThumbnailPath = "thumb";
  in.Title = "title";
  in.Sketch = "sketch";
  in.FileDetail = "detail";
  const std::string want =
      "FileInfo({FileId:1 FileTypeId:-2147483648 FileAttr:3 FileType:4 FileDetailId:5 FileLabelId:6 RootPathId:7 "
      "FileLabelCount:8 FileName:name FileSource:10 ImportTime:import CreateTime:create ModifyTime:modify "
      "FileState:14 FileSize:21474836495 FileMD5:md5 FilePath:path IsInvalid:18 Lat:-19 Long:-20 CrtlLevel:21 "
      "ThumbnailPath:thumb Title:title Sketch:sketch FileDetail:detail})";
  EXPECT_EQ(ToRpc(in).String(), want);
  EXPECT_EQ(in.FileName, "name") << "a copy leaves its source alone";
  // The rvalue form may empty its argument, so it gets a copy of its own and must give the same
  // text as the copying form.
  datalayer::FileInfo taken = in;
  EXPECT_EQ(ToRpc(std::move(taken)).String(), want);
}

TEST(RpcRecordCopyTest, FileLabelGoesOutWithoutItsCatalogueFieldsAndComesBackWidened) {
  datalayer::FileLabel in;
  in.FileLabelId = 200000001;
  in.FFileLabel = 200000000;
  in.LabelLevel = 2;
  in.CreateMode = 3;
  in.CreateTime = "c";
  in.ModifyTime = "m";
  in.LabelAttr = 7;
  in.LabelType = 16;
  in.IsCanDel = 0;
  in.SmallIcon = "s";
  in.LargeIcon = "l";
  in.LabelName = "n";
  in.LabelUUID = "uuid";
  in.LabelDetail = "d";
  in.LabelCount = 13;
  // Narrowed to 14 on the way out; the high part is lost for good, so the way back gives 14 too.
  in.FileCount = (int64_t{1} << 32) + 14;
  in.FirstFileId = 15;
  in.BeginDate = "b";
  in.EndDate = "e";
  RPCService::FileLabel rpc = ToRpc(in);
  EXPECT_EQ(rpc.String(),
            "FileLabel({FileLabelId:200000001 FFileLabel:200000000 LabelLevel:2 CreateMode:3 CreateTime:c "
            "ModifyTime:m LabelAttr:7 LabelType:16 SmallIcon:s LargeIcon:l LabelName:n LabelDetail:d LabelCount:13 "
            "FileCount:14 FirstFileId:15 BeginDate:b EndDate:e})");

  rpc.FFileLabel = -5;  // a negative i32 reaches the catalogue as the same value
  datalayer::FileLabel back = FromRpc(rpc);
  EXPECT_EQ(back.FFileLabel, -5);
  // IsCanDel went in as 0 but is not part of the RPC record, so FromRpc sets 1. A caller that must
  // keep the stored IsCanDel or LabelUUID has to restore it after the conversion.
  EXPECT_EQ(back.IsCanDel, 1);
  EXPECT_EQ(back.LabelUUID, "");
  datalayer::FileLabel want = in;
  want.FFileLabel = -5;
  want.IsCanDel = 1;
  want.LabelUUID = "";
  want.FileCount = 14;
  // Both sides pass through ToRpc to get a text, which leaves out IsCanDel and LabelUUID; that is
  // why those two are checked on their own above.
  EXPECT_EQ(ToRpc(back).String(), ToRpc(want).String()) << "every field of the same name comes back";
}
