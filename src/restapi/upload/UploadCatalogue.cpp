// The catalogue record of an uploaded file, and its file time.
#include <ctime>

#include "datalayer/database.h"
#include "datalayer/filerowwrite.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"

namespace restapi {

Error HttpService::SaveFileInfoToDatabase(UploadFileInfo entry, HttpServiceAuth device, int64_t* fileId) {
  *fileId = 0;
  if (database == nullptr) return Error("the device link is not set up");
  // The root is the one in force when the first chunk fixed the target (or,
  // for a file catalogued where it lies, the announcement's): the row's paths
  // are relative to it whatever the settings say now.
  if (entry.FRoot.id == 0) return Error("the upload has no root path");
  // A new login leaves the label 0 until the device announces again; a
  // record under label 0 would point nowhere.
  if (device.DeviceLabelId == 0) return Error("the device has no device label yet: announce the file again");

  const std::string relFile = WithoutLeadingPrefix(entry.FFileSavePath, entry.FRoot.folder);
  const std::string relThumb = WithoutLeadingPrefix(entry.FThumbPathFile, entry.FRoot.thumbFolder);

  datalayer::FileInfo record;
  bool found = false;
  Error lookup = database->IsFileInfoExist(entry.FMd5, &record, &found);
  // The content catalogued already (an import, or a file moved since): its
  // record moves to the upload and keeps its labels and CreateTime, and takes
  // the phone's date as its ModifyTime. Else (also when the lookup failed) a
  // new record under the device's label.
  const bool moves = !lookup && found;
  datalayer::MediaFileRecord row;
  row.RootPathId = entry.FRoot.id;
  row.FilePath = relFile;
  row.ThumbnailPath = relThumb;
  row.FileName = entry.FName;
  row.FileMD5 = entry.FMd5;
  if (moves) {
    row.ModifyTime = PhoneDateTimeText(entry.FAddDate);
  } else {
    int64_t typeId = UploadFileTypeId(entry.FName);
    if (typeId == kUploadHeifTypeId) {
      // Typed by the catalogue's own HEIC row; a catalogue without one files it as a JPEG, as before.
      datalayer::FileTypeMatch heif;
      const bool has = !database->GetFileType(entry.FName, &heif) && heif.FileAttr == datalayer::FileAttr::kImage;
      typeId = has ? heif.FileTypeId : kUploadJpegTypeId;
    }
    LOG_FINESTF("纬度:%s,经度:%s", vlog::Quote(entry.Latitude).c_str(), vlog::Quote(entry.Longitude).c_str());
    int64_t lat = 0, lng = 0;
    if (!entry.Latitude.empty()) {
      LOG_DEBUGF(":%s", vlog::Quote(entry.FFileSavePath).c_str());
      lat = ScaledDegrees(entry.Latitude);
      LOG_FINESTF("纬度,单位:精确到百万分之一度:%lld", static_cast<long long>(lat));
    }
    if (!entry.Longitude.empty()) {
      lng = ScaledDegrees(entry.Longitude);
      LOG_FINESTF("经度,单位:精确到百万分之一度:%lld", static_cast<long long>(lng));
    }
    row.LabelId = device.DeviceLabelId;
    row.FileTypeId = typeId;
    row.FileSource = datalayer::FileSource::kPhone;
    // The file's own capture time when it has one; the phone's date else.
    row.CreateTime = UploadCreateTime(*this, entry.FFileSavePath, entry.FName, entry.FAddDate);
    row.ModifyTime = PhoneDateTimeText(entry.FModifyDate);
    row.FileSize = entry.FTSize;
    row.IsInvalid = 1;
    row.Lat = lat;
    row.Long = lng;
  }
  if (Error err = datalayer::WriteFileRow(*database, moves ? datalayer::FileRowWrite::kMove
                                                           : datalayer::FileRowWrite::kInsert,
                                          row, fileId)) {
    return err;
  }
  if (moves) *fileId = record.FileId;
  KeepLook(entry, relFile, *fileId);
  return Error();
}

void HttpService::KeepLook(const UploadFileInfo& entry, const std::string& relFile, int64_t fileId) {
  // Taken after the service's last change to the file (its times are set
  // before it is catalogued), so the next import knows it without a read.
  platform::fs::FileStatus st;
  if (platform::fs::Stat(entry.FFileSavePath, &st) || !st.is_regular) return;
  platform::drive::FileSystemIds ids;
  datalayer::LookRecord rec{fileId, entry.FRoot.id, relFile, entry.FMd5, datalayer::LookOf(st, ids)};
  if (rec.look.fsId.empty() || static_cast<int64_t>(st.size) != entry.FTSize) return;
  (void)database->Looks().Put({rec});  // a cache: a failure is logged there
}

void HttpService::ModifyFileCreateTime(const UploadFileInfo& entry) {
  platform::fs::FileStatus st;
  if (Error err = platform::fs::Stat(entry.FFileSavePath, &st)) {
    LOG_ERRORF("修改文件创建时间时，打开文件出错:%s", err.message().c_str());
    return;
  }
  // Linux cannot set a creation time: the access time takes the phone's date.
  const int64_t millis = PhoneDateMillis(entry.FAddDate);
  int64_t seconds = millis / 1000;
  int64_t rest = millis % 1000;
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  timespec when{};
  when.tv_sec = static_cast<time_t>(seconds);
  when.tv_nsec = static_cast<long>(rest * 1000000);
  if (Error err = platform::fs::SetAccessTime(entry.FFileSavePath, when)) {
    LOG_ERRORF("修改文件时间出错:%s", err.message().c_str());
  }
}

}  // namespace restapi
