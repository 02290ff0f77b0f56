/*
 * Converts catalogue records into the RPC records that answers carry, and turns labels and file
 * details from callers back into catalogue records. Each function fills a fresh record and returns
 * it by value, keeping no state and reporting no failure, so a number too large for its RPC field
 * is cut silently. Outgoing integers pass through Narrow, while incoming ones widen by plain
 * assignment.
 */
#include "thriftservice/RecordCopy.h"

#include <utility>

namespace thriftservice {

RPCService::FileType ToRpc(const datalayer::FileType& in) {
  RPCService::FileType out;
  // Values from -2,147,483,648 to 2,147,483,647 pass unchanged; 2,147,483,648 would come out as
  // -2,147,483,648.
  out.FileTypeId = Narrow(in.FileTypeId);
  out.FileAttr = Narrow(in.FileAttr);
  out.FileType = Narrow(in.FileType);
  out.FileCount = Narrow(in.FileCount);
  out.FileThumb = Narrow(in.FileThumb);
  out.FileChangeType = Narrow(in.FileChangeType);
  out.ChangedExtName = in.ChangedExtName;
  out.FileTypeName = in.FileTypeName;
  out.FileExName = in.FileExName;
  out.FileTypeDetail = in.FileTypeDetail;
  return out;
}

RPCService::FileLabel ToRpc(const datalayer::FileLabel& in) {
  RPCService::FileLabel out;
  out.FileLabelId = Narrow(in.FileLabelId);
  out.FFileLabel = Narrow(in.FFileLabel);
  out.LabelLevel = Narrow(in.LabelLevel);
  out.CreateMode = Narrow(in.CreateMode);
  out.CreateTime = in.CreateTime;
  out.ModifyTime = in.ModifyTime;
  out.LabelAttr = Narrow(in.LabelAttr);
  out.LabelType = Narrow(in.LabelType);
  out.SmallIcon = in.SmallIcon;
  out.LargeIcon = in.LargeIcon;
  out.LabelName = in.LabelName;
  out.LabelDetail = in.LabelDetail;
  out.LabelCount = Narrow(in.LabelCount);
  out.FileCount = Narrow(in.FileCount);
  out.FirstFileId = Narrow(in.FirstFileId);
  out.BeginDate = in.BeginDate;
  out.EndDate = in.EndDate;
  return out;
}

// The explicit temporary selects the rvalue overload, so the field list exists once; passing `in`
// directly would make this function call itself without end. The caller's record stays intact
// because only the temporary gives up its texts.
RPCService::FileInfo ToRpc(const datalayer::FileInfo& in) { return ToRpc(datalayer::FileInfo(in)); }

RPCService::FileInfo ToRpc(datalayer::FileInfo&& in) {
  RPCService::FileInfo out;
  out.FileId = Narrow(in.FileId);
  out.FileTypeId = Narrow(in.FileTypeId);
  out.FileAttr = Narrow(in.FileAttr);
  out.FileType = Narrow(in.FileType);
  out.FileDetailId = Narrow(in.FileDetailId);
  out.FileLabelId = Narrow(in.FileLabelId);
  out.RootPathId = Narrow(in.RootPathId);
  out.FileLabelCount = Narrow(in.FileLabelCount);
  // Moved texts are left valid but unspecified in `in`, so the caller must not rely on them
  // afterwards; the integers there keep their values.
  out.FileName = std::move(in.FileName);
  out.FileSource = Narrow(in.FileSource);
  out.ImportTime = std::move(in.ImportTime);
  out.CreateTime = std::move(in.CreateTime);
  out.ModifyTime = std::move(in.ModifyTime);
  out.FileState = Narrow(in.FileState);
  // Must not go through Narrow: a size of 5,368,709,120 bytes would be answered as 1,073,741,824.
  out.FileSize = in.FileSize;
  out.FileMD5 = std::move(in.FileMD5);
  out.FilePath = std::move(in.FilePath);
  out.IsInvalid = Narrow(in.IsInvalid);
  out.Lat = Narrow(in.Lat);
  out.Long = Narrow(in.Long);
  out.CrtlLevel = Narrow(in.CrtlLevel);
  out.ThumbnailPath = std::move(in.ThumbnailPath);
  out.Title = std::move(in.Title);
  out.Sketch = std::move(in.Sketch);
  out.FileDetail = std::move(in.FileDetail);
  return out;
}

RPCService::FileDetail ToRpc(const datalayer::FileDetail& in) {
  RPCService::FileDetail out;
  out.FileId = Narrow(in.FileId);
  out.FileDetailId = Narrow(in.FileDetailId);
  out.CreateTime = in.CreateTime;
  out.ModifyTime = in.ModifyTime;
  out.Title = in.Title;
  out.Sketch = in.Sketch;
  out.FileDetail = in.FileDetail;
  return out;
}

RPCService::RootPath ToRpc(const datalayer::RootPath& in) {
  RPCService::RootPath out;
  out.FileLoadPathId = Narrow(in.FileLoadPathId);
  out.ImportTime = in.ImportTime;
  out.FileRPID = Narrow(in.FileRPID);
  out.RFilePath = in.RFilePath;
  out.RThumbnailPath = in.RThumbnailPath;
  out.FilePath = in.FilePath;
  out.ThumbnailPath = in.ThumbnailPath;
  return out;
}

datalayer::FileLabel FromRpc(const RPCService::FileLabel& in) {
  datalayer::FileLabel out;
  // Widening can't restore bits lost on the way out: id 4,294,967,297 leaves as 1 and returns as
  // 1, which then names a different label.
  out.FileLabelId = in.FileLabelId;
  out.FFileLabel = in.FFileLabel;
  out.LabelLevel = in.LabelLevel;
  out.CreateMode = in.CreateMode;
  out.CreateTime = in.CreateTime;
  out.ModifyTime = in.ModifyTime;
  out.LabelAttr = in.LabelAttr;
  out.LabelType = in.LabelType;
  // The RPC label has no such field, so a catalogue label holding 0 comes back from a round trip
  // with 1. Code that stores this record over an existing one must keep the old value itself.
  out.IsCanDel = 1;
  out.SmallIcon = in.SmallIcon;
  out.LargeIcon = in.LargeIcon;
  out.LabelName = in.LabelName;
  out.LabelDetail = in.LabelDetail;
  out.LabelCount = in.LabelCount;
  out.FileCount = in.FileCount;
  out.FirstFileId = in.FirstFileId;
  out.BeginDate = in.BeginDate;
  out.EndDate = in.EndDate;
  return out;
}

// Mirrors the seven assignments of the outgoing FileDetail copy; a field added to one belongs in
// the other.
datalayer::FileDetail FromRpc(const RPCService::FileDetail& in) {
  datalayer::FileDetail out;
  out.FileId = in.FileId;
  out.FileDetailId = in.FileDetailId;
  out.CreateTime = in.CreateTime;
  out.ModifyTime = in.ModifyTime;
  out.Title = in.Title;
  out.Sketch = in.Sketch;
  out.FileDetail = in.FileDetail;
  return out;
}

}  // namespace thriftservice
