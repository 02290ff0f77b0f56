// ThriftServiceImpl: the one handler object behind the local RPC interface.
//
// Made once by the service worker (Init, then UseCore) and shared by every
// RPC connection thread until the process ends. It works on the catalogue and
// the settings, both held by reference, and on its own copy of the import
// engine, the only copy that ever runs a batch import. This system's own
// methods (after the 33 in the IDL) go through the application core
// (app/Core.h), which refers to that engine copy and to the busy flag; the 33
// use the core where they share its work (the label listing, a file's
// deletion, the start of an import).
//
// Busy rule: isLoadFile is set or cleared by every GetBatchFileLoadState
// (set while the engine runs an import) and by the core's import poll (the
// gallery's), and cleared by StopBatchFileLoad; nothing else writes it. The
// methods that change the catalogue or the settings answer code 100 while it
// is set, the listings answer empty, and GetFileLabels answers one
// placeholder label. The rule binds the 33 methods alone: this system's own
// methods work while an import runs. The flag is atomic; the object takes no
// lock of its own (the catalogue, the settings and the engine guard their
// own state).
//
// Failures: a failed catalogue operation is returned as the method's error,
// which the processor answers as an "Internal error processing <method>: "
// exception, whatever its code; a Result record never carries an error text.
#pragma once

#include <atomic>
#include <memory>

#include "localfile/loadstate.h"
#include "thriftservice/RPCService/constants.h"
#include "thriftservice/RPCService/thriftservice.h"

namespace app {
class Core;
class Labels;
struct EngineLink;
}
namespace datalayer {
class VelmoraDB;
struct FileSetQuery;
}
namespace localfile {
class ThumbProcess;
}
namespace process {
class SvcConf;
}

namespace thriftservice {

// The start reason of imports started through the RPC service.
inline constexpr int64_t kRpcStartReason = 1;

// LabelName of the one label GetFileLabels answers while an import runs.
inline constexpr const char* kImportingLabelName = "正在导入文件,请等待...";

class ThriftServiceImpl : public RPCService::ThriftService {
 public:
  using ResultOut = std::optional<RPCService::Result_>;

  ThriftServiceImpl();
  ~ThriftServiceImpl() override;
  ThriftServiceImpl(const ThriftServiceImpl&) = delete;
  ThriftServiceImpl& operator=(const ThriftServiceImpl&) = delete;

  // Stores the catalogue and the settings by reference and a copy of the
  // import engine `engine`, and clears the busy flag. Called once, before the
  // processor is built around the object.
  void Init(datalayer::VelmoraDB& db, const localfile::ThumbProcess& engine, process::SvcConf& conf);

  // ---- import control ----
  Error SetMakeImageThumbnail(ResultOut* ret) override;
  Error GetBatchFileLoadState(std::optional<RPCService::FileLoadPrcInfo>* ret) override;
  Error StartBatchFileLoad(const std::string& srcRootPath, const std::string& srcSubPath,
                           ResultOut* ret) override;
  Error StopBatchFileLoad(ResultOut* ret) override;

  // ---- file types and labels ----
  Error GetFileTypes(std::optional<std::map<int32_t, RPCService::FileType>>* ret) override;
  Error GetFileLabels(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) override;
  Error GetLabelOfFileIds(int32_t labelId, int32_t parentLabelId, const std::string& labelName,
                          int32_t labelType, std::optional<std::vector<int32_t>>* ret) override;
  Error AddFileLabel(const RPCService::FileLabel& fileLabel, ResultOut* ret) override;
  Error UpateFileLabel(const RPCService::FileLabel& fileLabel, ResultOut* ret) override;
  Error DeleteFileLabel(int32_t labelId, ResultOut* ret) override;

  // ---- file listing and search ----
  Error GetFileInfos(platform::thrift::TMapSink<RPCService::FileInfo>* ret) override;
  Error GetFileDetails(std::optional<std::map<int32_t, RPCService::FileDetail>>* ret) override;
  Error GetFileInfoByFileId(int32_t fileId, std::optional<RPCService::FileInfo>* ret) override;
  Error SearchFiles(const std::string& beginTime, const std::string& endTime,
                    const std::optional<std::vector<int32_t>>& labelIds,
                    std::optional<std::vector<int32_t>>* ret) override;
  Error UpdateFileInfoCreateTime(const std::string& createTime, const std::string& fileMd5,
                                 ResultOut* ret) override;

  // ---- deletion and recycle bin ----
  Error DeleteFileByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) override;
  Error DeleteFilesByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) override;
  Error RemoveFileToRecycleByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) override;
  Error RestoreFileFromRecycleByFileId(int32_t fileId, int32_t fileDetailId, ResultOut* ret) override;

  // ---- label links ----
  Error GetFileOfLabels(int32_t fileId, std::optional<std::vector<RPCService::FileLabel>>* ret) override;
  Error GetFileOfLabelIds(int32_t fileId, std::optional<std::vector<int32_t>>* ret) override;
  Error SaveFileLabelRelates(int32_t fileId, int32_t fileDetailId,
                             const std::optional<std::vector<int32_t>>& fileLableIds,
                             ResultOut* ret) override;
  Error SaveFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId,
                            ResultOut* ret) override;
  Error DeleteFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId,
                              ResultOut* ret) override;

  // ---- settings and root paths ----
  Error GetAppConfig(std::optional<RPCService::AppConfig>* ret) override;
  Error UpdateAppConfig(const RPCService::AppConfig& conf, ResultOut* ret) override;

  // ---- this system's own methods ----
  Error GetImportOutcome(std::optional<RPCService::ImportOutcome>* ret) override;
  Error StartImport(const std::string& srcRootPath, const std::string& srcSubPath,
                    const RPCService::ImportOptions& options, ResultOut* ret) override;
  Error ListFiles(const RPCService::FileQuery& query, std::optional<std::vector<RPCService::FileInfo>>* ret) override;
  Error GetFileRecords(const std::optional<std::vector<int32_t>>& fileIds,
                       std::optional<std::vector<RPCService::FileInfo>>* ret) override;
  Error GetLabelCounts(std::optional<std::vector<RPCService::FileLabel>>* ret) override;
  Error GetMonthCounts(std::optional<std::vector<RPCService::MonthCount>>* ret) override;
  Error GetCatalogueCounts(std::optional<RPCService::CatalogueCounts>* ret) override;
  Error TagFiles(const std::optional<std::vector<int32_t>>& fileIds, int32_t labelId,
                 std::optional<RPCService::FilesChanged>* ret) override;
  Error UntagFiles(const std::optional<std::vector<int32_t>>& fileIds, int32_t labelId,
                   std::optional<RPCService::FilesChanged>* ret) override;
  Error TrashFiles(const std::optional<std::vector<int32_t>>& fileIds,
                   std::optional<RPCService::FilesChanged>* ret) override;
  Error RestoreFiles(const std::optional<std::vector<int32_t>>& fileIds,
                     std::optional<RPCService::FilesChanged>* ret) override;
  Error AddLabel(const std::string& name, int32_t parentId, const std::string& detail,
                 std::optional<RPCService::LabelChanged>* ret) override;
  Error RenameLabel(int32_t labelId, const std::string& name, std::optional<RPCService::LabelChanged>* ret) override;
  Error DeleteLabel(int32_t labelId, int32_t withChildren, std::optional<RPCService::LabelChanged>* ret) override;
  // Answers also while an import runs: reading a file changes nothing.
  Error GetFileMetadata(int32_t fileId, std::optional<RPCService::FileMetadata>* ret) override;
  Error GetLabelListing(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) override;
  Error GetLinkedLabels(int32_t fileId, std::optional<std::vector<RPCService::FileLabel>>* ret) override;
  Error GetFileText(int32_t fileId, std::optional<RPCService::FileDetail>* ret) override;
  Error SaveFileText(int32_t fileId, int32_t setTitle, const std::string& title, int32_t setNote,
                     const std::string& note, std::optional<RPCService::FilesChanged>* ret) override;
  Error DeleteFiles(const std::optional<std::vector<int32_t>>& fileIds,
                    std::optional<RPCService::FilesChanged>* ret) override;
  Error CheckFiles(int32_t stale, std::optional<std::vector<RPCService::FileCheckItem>>* ret) override;
  Error GetFileRootPaths(std::optional<std::vector<RPCService::RootPath>>* ret) override;
  Error UpdateFileRootPath(int32_t pathId, const std::string& fileRootPath,
                           const std::string& fileRootThumbPath, ResultOut* ret) override;

  // ---- file details ----
  Error SaveFileOfDetail(const RPCService::FileDetail& fileDetail, int32_t* ret) override;
  Error GetFileOfDetailById(int32_t fileDetailId, std::optional<RPCService::FileDetail>* ret) override;

  // ---- service information and pairing ----
  Error GetServiceVersion(std::string* ret) override;
  Error GetComputerInfo(std::optional<RPCService::ComputerInfo>* ret) override;
  Error GetAppLoginInfo(std::string* ret) override;

  // ---- this system's own methods ----
  Error GetCatalogueState(std::optional<RPCService::CatalogueState>* ret) override;
  // The watched folders, through the core (WatchMethods.cpp); On 0 and
  // nothing caught without a watch.
  Error GetWatchStatus(std::optional<RPCService::WatchStatus>* ret) override;
  Error GetWatchChanges(std::optional<std::vector<RPCService::WatchChange>>* ret) override;

  // The busy flag, for tests and diagnostics.
  bool IsBusy() const { return isLoadFile.load(); }

  // The engine copy and the busy flag, for the application core to refer to.
  app::EngineLink EngineLink();
  // The application core (made over EngineLink) that this system's own
  // methods go through, and the 33 where they share its work; kept, not
  // owned. After Init, before the processor is built.
  void UseCore(app::Core* core) { core_ = core; }

  datalayer::VelmoraDB* database = nullptr;
  std::unique_ptr<localfile::ThumbProcess> tp;  // this object's own engine copy
  process::SvcConf* appConf = nullptr;
  std::atomic<bool> isLoadFile{false};

 private:
  app::Core* core_ = nullptr;
  // The one start of an import run, for StartBatchFileLoad and StartImport.
  Error startRun(const std::string& srcRootPath, const std::string& srcSubPath,
                 const localfile::LoadOptions& options, ResultOut* ret);
  bool busy() const { return isLoadFile.load(); }
  // While the busy flag is set: answers code 100 into `ret` and returns true.
  bool refusedWhileBusy(ResultOut* ret) const;
};

// The query of ListFiles as the catalogue takes it; false, with the reason in
// `why`, for terms, dates or an order it does not know.
bool ParseFileQuery(const RPCService::FileQuery& in, datalayer::FileSetQuery* out, std::string* why);

// The label listing keyed by id, as GetFileLabels and GetLabelListing answer it.
Error LabelMap(app::Labels& labels, std::map<int32_t, RPCService::FileLabel>* out);

// A Result record with `code`, Id 0 and an empty Error.
RPCService::Result_ MakeResult(int32_t code);

}  // namespace thriftservice
