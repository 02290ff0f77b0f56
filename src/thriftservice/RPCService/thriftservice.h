// Written by tools/rpcgen/rpcgen.py from its tables: change the tables there, not this file.
// The local RPC interface: the handler interface, the argument and result
// record of every method, and the method table that dispatches messages.
//
// Argument records are read from a call, result records written into the
// reply; a fresh record holds 0, empty texts and absent records and lists.
// ThriftServiceProcessor is built once around the one handler object and
// serves every connection; its table never changes after construction, so it
// needs no lock. The handler must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Error.h"
#include "platform/thrift/TProcessor.h"
#include "thriftservice/RPCService/ttypes.h"

namespace RPCService {

using ::platform::thrift::ProcessResult;

// The handler interface: one operation per method, called on the calling
// connection's thread with the decoded arguments. Each returns the method's
// value through `ret` and an error; a record, list or map value left absent
// is sent as a reply without a value. An error is answered with an
// "Internal error processing <method>: <error>" exception and the value is
// dropped. Record arguments are always present.
class ThriftService {
 public:
  virtual ~ThriftService() = default;
  virtual Error AddFileLabel(const ::RPCService::FileLabel& fileLabel, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error DeleteFileByFileId(int32_t fileId, int32_t fileDetailId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error DeleteFileLabel(int32_t labelId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error DeleteFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error DeleteFilesByFileId(int32_t fileId, int32_t fileDetailId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error GetAppConfig(std::optional<::RPCService::AppConfig>* ret) = 0;
  virtual Error GetAppLoginInfo(std::string* ret) = 0;
  virtual Error GetBatchFileLoadState(std::optional<::RPCService::FileLoadPrcInfo>* ret) = 0;
  virtual Error GetComputerInfo(std::optional<::RPCService::ComputerInfo>* ret) = 0;
  virtual Error GetFileDetails(std::optional<std::map<int32_t, ::RPCService::FileDetail>>* ret) = 0;
  virtual Error GetFileInfoByFileId(int32_t fileId, std::optional<::RPCService::FileInfo>* ret) = 0;
  virtual Error GetFileInfos(std::optional<std::map<int32_t, ::RPCService::FileInfo>>* ret) = 0;
  virtual Error GetFileLabels(std::optional<std::map<int32_t, ::RPCService::FileLabel>>* ret) = 0;
  virtual Error GetFileOfDetailById(int32_t fileDetailId, std::optional<::RPCService::FileDetail>* ret) = 0;
  virtual Error GetFileOfLabelIds(int32_t fileId, std::optional<std::vector<int32_t>>* ret) = 0;
  virtual Error GetFileOfLabels(int32_t fileId, std::optional<std::vector<::RPCService::FileLabel>>* ret) = 0;
  virtual Error GetFileRootPaths(std::optional<std::vector<::RPCService::RootPath>>* ret) = 0;
  virtual Error GetFileTypes(std::optional<std::map<int32_t, ::RPCService::FileType>>* ret) = 0;
  virtual Error GetLabelOfFileIds(int32_t labelId, int32_t parentLabelId, const std::string& labelName, int32_t labelType, std::optional<std::vector<int32_t>>* ret) = 0;
  virtual Error GetServiceVersion(std::string* ret) = 0;
  virtual Error RemoveFileToRecycleByFileId(int32_t fileId, int32_t fileDetailId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error RestoreFileFromRecycleByFileId(int32_t fileId, int32_t fileDetailId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error SaveFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error SaveFileLabelRelates(int32_t fileId, int32_t fileDetailId, const std::optional<std::vector<int32_t>>& fileLableIds, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error SaveFileOfDetail(const ::RPCService::FileDetail& fileDetail, int32_t* ret) = 0;
  virtual Error SearchFiles(const std::string& beginTime, const std::string& endTime, const std::optional<std::vector<int32_t>>& labelIds, std::optional<std::vector<int32_t>>* ret) = 0;
  virtual Error SetMakeImageThumbnail(std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error StartBatchFileLoad(const std::string& srcRootPath, const std::string& srcSubPath, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error StopBatchFileLoad(std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error UpateFileLabel(const ::RPCService::FileLabel& fileLabel, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error UpdateAppConfig(const ::RPCService::AppConfig& conf, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error UpdateFileInfoCreateTime(const std::string& createTime, const std::string& fileMd5, std::optional<::RPCService::Result_>* ret) = 0;
  virtual Error UpdateFileRootPath(int32_t pathId, const std::string& fileRootPath, const std::string& fileRootThumbPath, std::optional<::RPCService::Result_>* ret) = 0;
};

// Arguments of GetServiceVersion (wire name "GetServiceVersion_args").
struct ThriftServiceGetServiceVersionArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetServiceVersion (wire name "GetServiceVersion_result"): field 0 "success", absent until set.
struct ThriftServiceGetServiceVersionResult {
  std::optional<std::string> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetComputerInfo (wire name "GetComputerInfo_args").
struct ThriftServiceGetComputerInfoArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetComputerInfo (wire name "GetComputerInfo_result"): field 0 "success", absent until set.
struct ThriftServiceGetComputerInfoResult {
  std::optional<::RPCService::ComputerInfo> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetAppLoginInfo (wire name "GetAppLoginInfo_args").
struct ThriftServiceGetAppLoginInfoArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetAppLoginInfo (wire name "GetAppLoginInfo_result"): field 0 "success", absent until set.
struct ThriftServiceGetAppLoginInfoResult {
  std::optional<std::string> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileTypes (wire name "GetFileTypes_args").
struct ThriftServiceGetFileTypesArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetFileTypes (wire name "GetFileTypes_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileTypesResult {
  std::optional<std::map<int32_t, ::RPCService::FileType>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileLabels (wire name "GetFileLabels_args").
struct ThriftServiceGetFileLabelsArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetFileLabels (wire name "GetFileLabels_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileLabelsResult {
  std::optional<std::map<int32_t, ::RPCService::FileLabel>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of AddFileLabel (wire name "AddFileLabel_args").
struct ThriftServiceAddFileLabelArgs {
  std::optional<::RPCService::FileLabel> fileLabel;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of AddFileLabel (wire name "AddFileLabel_result"): field 0 "success", absent until set.
struct ThriftServiceAddFileLabelResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of UpateFileLabel (wire name "UpateFileLabel_args").
struct ThriftServiceUpateFileLabelArgs {
  std::optional<::RPCService::FileLabel> fileLabel;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of UpateFileLabel (wire name "UpateFileLabel_result"): field 0 "success", absent until set.
struct ThriftServiceUpateFileLabelResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of DeleteFileLabel (wire name "DeleteFileLabel_args").
struct ThriftServiceDeleteFileLabelArgs {
  int32_t labelId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of DeleteFileLabel (wire name "DeleteFileLabel_result"): field 0 "success", absent until set.
struct ThriftServiceDeleteFileLabelResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetLabelOfFileIds (wire name "GetLabelOfFileIds_args").
struct ThriftServiceGetLabelOfFileIdsArgs {
  int32_t labelId = 0;
  int32_t parentLabelId = 0;
  std::string labelName;
  int32_t labelType = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
};

// Result of GetLabelOfFileIds (wire name "GetLabelOfFileIds_result"): field 0 "success", absent until set.
struct ThriftServiceGetLabelOfFileIdsResult {
  std::optional<std::vector<int32_t>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileInfos (wire name "GetFileInfos_args").
struct ThriftServiceGetFileInfosArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetFileInfos (wire name "GetFileInfos_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileInfosResult {
  std::optional<std::map<int32_t, ::RPCService::FileInfo>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of UpdateFileInfoCreateTime (wire name "UpdateFileInfoCreateTime_args").
struct ThriftServiceUpdateFileInfoCreateTimeArgs {
  std::string createTime;
  std::string fileMd5;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of UpdateFileInfoCreateTime (wire name "UpdateFileInfoCreateTime_result"): field 0 "success", absent until set.
struct ThriftServiceUpdateFileInfoCreateTimeResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileDetails (wire name "GetFileDetails_args").
struct ThriftServiceGetFileDetailsArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetFileDetails (wire name "GetFileDetails_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileDetailsResult {
  std::optional<std::map<int32_t, ::RPCService::FileDetail>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileInfoByFileId (wire name "GetFileInfoByFileId_args").
struct ThriftServiceGetFileInfoByFileIdArgs {
  int32_t fileId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of GetFileInfoByFileId (wire name "GetFileInfoByFileId_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileInfoByFileIdResult {
  std::optional<::RPCService::FileInfo> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileOfLabels (wire name "GetFileOfLabels_args").
struct ThriftServiceGetFileOfLabelsArgs {
  int32_t fileId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of GetFileOfLabels (wire name "GetFileOfLabels_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileOfLabelsResult {
  std::optional<std::vector<::RPCService::FileLabel>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileOfLabelIds (wire name "GetFileOfLabelIds_args").
struct ThriftServiceGetFileOfLabelIdsArgs {
  int32_t fileId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of GetFileOfLabelIds (wire name "GetFileOfLabelIds_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileOfLabelIdsResult {
  std::optional<std::vector<int32_t>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of SearchFiles (wire name "SearchFiles_args").
struct ThriftServiceSearchFilesArgs {
  std::string beginTime;
  std::string endTime;
  std::optional<std::vector<int32_t>> labelIds;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
};

// Result of SearchFiles (wire name "SearchFiles_result"): field 0 "success", absent until set.
struct ThriftServiceSearchFilesResult {
  std::optional<std::vector<int32_t>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of DeleteFileByFileId (wire name "DeleteFileByFileId_args").
struct ThriftServiceDeleteFileByFileIdArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of DeleteFileByFileId (wire name "DeleteFileByFileId_result"): field 0 "success", absent until set.
struct ThriftServiceDeleteFileByFileIdResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of DeleteFilesByFileId (wire name "DeleteFilesByFileId_args").
struct ThriftServiceDeleteFilesByFileIdArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of DeleteFilesByFileId (wire name "DeleteFilesByFileId_result"): field 0 "success", absent until set.
struct ThriftServiceDeleteFilesByFileIdResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of RemoveFileToRecycleByFileId (wire name "RemoveFileToRecycleByFileId_args").
struct ThriftServiceRemoveFileToRecycleByFileIdArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of RemoveFileToRecycleByFileId (wire name "RemoveFileToRecycleByFileId_result"): field 0 "success", absent until set.
struct ThriftServiceRemoveFileToRecycleByFileIdResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of RestoreFileFromRecycleByFileId (wire name "RestoreFileFromRecycleByFileId_args").
struct ThriftServiceRestoreFileFromRecycleByFileIdArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of RestoreFileFromRecycleByFileId (wire name "RestoreFileFromRecycleByFileId_result"): field 0 "success", absent until set.
struct ThriftServiceRestoreFileFromRecycleByFileIdResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of SaveFileLabelRelates (wire name "SaveFileLabelRelates_args").
struct ThriftServiceSaveFileLabelRelatesArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;
  std::optional<std::vector<int32_t>> fileLableIds;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
};

// Result of SaveFileLabelRelates (wire name "SaveFileLabelRelates_result"): field 0 "success", absent until set.
struct ThriftServiceSaveFileLabelRelatesResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of SaveFileLabelRelate (wire name "SaveFileLabelRelate_args").
struct ThriftServiceSaveFileLabelRelateArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;
  int32_t fileLableId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
};

// Result of SaveFileLabelRelate (wire name "SaveFileLabelRelate_result"): field 0 "success", absent until set.
struct ThriftServiceSaveFileLabelRelateResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of DeleteFileLabelRelate (wire name "DeleteFileLabelRelate_args").
struct ThriftServiceDeleteFileLabelRelateArgs {
  int32_t fileId = 0;
  int32_t fileDetailId = 0;
  int32_t fileLableId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
};

// Result of DeleteFileLabelRelate (wire name "DeleteFileLabelRelate_result"): field 0 "success", absent until set.
struct ThriftServiceDeleteFileLabelRelateResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of SaveFileOfDetail (wire name "SaveFileOfDetail_args").
struct ThriftServiceSaveFileOfDetailArgs {
  std::optional<::RPCService::FileDetail> fileDetail;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of SaveFileOfDetail (wire name "SaveFileOfDetail_result"): field 0 "success", absent until set.
struct ThriftServiceSaveFileOfDetailResult {
  std::optional<int32_t> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileOfDetailById (wire name "GetFileOfDetailById_args").
struct ThriftServiceGetFileOfDetailByIdArgs {
  int32_t fileDetailId = 0;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of GetFileOfDetailById (wire name "GetFileOfDetailById_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileOfDetailByIdResult {
  std::optional<::RPCService::FileDetail> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of SetMakeImageThumbnail (wire name "SetMakeImageThumbnail_args").
struct ThriftServiceSetMakeImageThumbnailArgs {
  TError Read(TProtocol* iprot);
};

// Result of SetMakeImageThumbnail (wire name "SetMakeImageThumbnail_result"): field 0 "success", absent until set.
struct ThriftServiceSetMakeImageThumbnailResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetBatchFileLoadState (wire name "GetBatchFileLoadState_args").
struct ThriftServiceGetBatchFileLoadStateArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetBatchFileLoadState (wire name "GetBatchFileLoadState_result"): field 0 "success", absent until set.
struct ThriftServiceGetBatchFileLoadStateResult {
  std::optional<::RPCService::FileLoadPrcInfo> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of StartBatchFileLoad (wire name "StartBatchFileLoad_args").
struct ThriftServiceStartBatchFileLoadArgs {
  std::string srcRootPath;
  std::string srcSubPath;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
};

// Result of StartBatchFileLoad (wire name "StartBatchFileLoad_result"): field 0 "success", absent until set.
struct ThriftServiceStartBatchFileLoadResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of StopBatchFileLoad (wire name "StopBatchFileLoad_args").
struct ThriftServiceStopBatchFileLoadArgs {
  TError Read(TProtocol* iprot);
};

// Result of StopBatchFileLoad (wire name "StopBatchFileLoad_result"): field 0 "success", absent until set.
struct ThriftServiceStopBatchFileLoadResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetFileRootPaths (wire name "GetFileRootPaths_args").
struct ThriftServiceGetFileRootPathsArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetFileRootPaths (wire name "GetFileRootPaths_result"): field 0 "success", absent until set.
struct ThriftServiceGetFileRootPathsResult {
  std::optional<std::vector<::RPCService::RootPath>> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of UpdateFileRootPath (wire name "UpdateFileRootPath_args").
struct ThriftServiceUpdateFileRootPathArgs {
  int32_t pathId = 0;
  std::string fileRootPath;
  std::string fileRootThumbPath;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
};

// Result of UpdateFileRootPath (wire name "UpdateFileRootPath_result"): field 0 "success", absent until set.
struct ThriftServiceUpdateFileRootPathResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of GetAppConfig (wire name "GetAppConfig_args").
struct ThriftServiceGetAppConfigArgs {
  TError Read(TProtocol* iprot);
};

// Result of GetAppConfig (wire name "GetAppConfig_result"): field 0 "success", absent until set.
struct ThriftServiceGetAppConfigResult {
  std::optional<::RPCService::AppConfig> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// Arguments of UpdateAppConfig (wire name "UpdateAppConfig_args").
struct ThriftServiceUpdateAppConfigArgs {
  std::optional<::RPCService::AppConfig> conf;

  TError Read(TProtocol* iprot);
  TError readField1(TProtocol* iprot);
};

// Result of UpdateAppConfig (wire name "UpdateAppConfig_result"): field 0 "success", absent until set.
struct ThriftServiceUpdateAppConfigResult {
  std::optional<::RPCService::Result_> Success;

  TError Write(TProtocol* oprot) const;
  TError writeField0(TProtocol* oprot) const;
};

// One method's processor: decodes the arguments, calls the handler, answers.
class ThriftServiceProcessorFunction {
 public:
  virtual ~ThriftServiceProcessorFunction() = default;
  virtual ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) = 0;
};

// The dispatcher: reads the message header, looks the method name up (byte for
// byte) and runs its processor; an unknown name is answered with an exception
// of kind 1 and the connection goes on.
class ThriftServiceProcessor final : public ::platform::thrift::TProcessor {
 public:
  explicit ThriftServiceProcessor(ThriftService& handler);
  ProcessResult Process(TProtocol* iprot, TProtocol* oprot) override;
  // The registered method names, in registration order.
  static const std::vector<std::string>& MethodNames();
  ThriftService& Handler() const { return handler; }

 private:
  std::unordered_map<std::string, std::unique_ptr<ThriftServiceProcessorFunction>> processorMap;
  ThriftService& handler;
};

// Builds the dispatcher with its 33 methods around `handler`.
std::unique_ptr<ThriftServiceProcessor> NewThriftServiceProcessor(ThriftService& handler);

}  // namespace RPCService
