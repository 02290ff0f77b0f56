// "/uploadrequest": a paired phone announces a file before sending it. The
// content may be on the server already (answered 15, a missing thumbnail
// made again), verified by an upload whose move into place or catalogue
// save failed (tried again), complete at its target path (catalogued in
// place, 15), or still to come: then the upload entry is opened, resumed or
// restarted and the answer tells how many bytes the server holds.
//
// Facts first (GatherFacts), then the decision (UploadAnnounce.h), then the
// action (Act).
#include "datalayer/database.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadAnnounce.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/upload/UploadRoute.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"
#include "util/fileutil.h"
#include "util/md5.h"

namespace restapi {

namespace {

// The lock is free while the tools run: the callers use no pointer into the
// upload table afterwards.
void MakeThumbnail(HttpService& link, datalayer::ThumbKind kind, const std::string& source,
                   const std::string& thumb) REQUIRES(link.clientInfosLock) {
  if (Error err = MakeUploadThumbnail(link, kind, source, thumb)) {
    LOG_ERRORF("生成缩略图文件失败:%s", err.message().c_str());
  }
}

UploadFileInfo NewEntry(const FileUploadRequest& req, const std::string& md5, const UploadPaths& paths) {
  UploadFileInfo e;
  e.FName = req.FName;
  e.FTSize = req.FTSize;
  e.FMd5 = md5;
  e.FAddDate = req.FAddDate;
  e.FModifyDate = req.FModifyDate;
  e.FDuration = req.FDuration;
  e.Latitude = req.Latitude;
  e.Longitude = req.Longitude;
  e.FTCrc32 = req.FCrc32;
  e.FType = UploadThumbKind(req.FName);
  e.FFileSavePath = paths.targetPath;
  e.FThumbPathFile = paths.thumbPath;
  e.FPartialPath = paths.partialPath;
  return e;
}

// What the action needs beside the facts.
struct Found {
  std::string md5;
  UploadFileInfo* entry = nullptr;  // the content's upload entry
  datalayer::FileInfo record;      // the catalogue's record, when `catalogued`
  std::string uploadPath, thumbRootPath;
  UploadPaths paths;                // formed once the texts and the folder passed
};

AnnounceFacts GatherFacts(HttpService& link, const FileUploadRequest& req, HttpServiceAuth& dev, Found* found)
    REQUIRES(link.clientInfosLock) {
  AnnounceFacts f;
  f.uploadRequest = req.Method == "upload_request";
  f.reset = req.FReset == 1;
  f.labelReady = ReadyDeviceLabel(link, dev) == REST_SUCCESS;
  if (!f.labelReady) return f;

  if (link.HasExistUploadFileInfo(found->md5, &found->entry)) {
    f.entry = found->entry->State();
    f.received = found->entry->FUploadedLen;
    link.fileInfos.Touch(found->md5, link.UploadNow());
    if (f.entry == UploadState::kVerified || f.entry == UploadState::kPlaced) return f;
  }

  // Catalogued already, and present with this size and content.
  bool inCatalogue = false;
  if (link.database->IsFileInfoExist(found->md5, &found->record, &inCatalogue)) inCatalogue = false;  // no record
  if (inCatalogue) {
    LOG_DEBUGF("文件记录已经存在:%s", vlog::Quote(found->record.FilePath).c_str());
    if (HoldsContent(found->record.FilePath, req.FTSize, found->md5)) {
      LOG_DEBUG("1校验文件MD5通过");
      f.catalogued = true;
      return f;
    }
  }

  // Texts that become path components; nothing is made for a refused one.
  if (Error err = CheckDeviceFolder(dev.DeviceName, dev.DeviceUUID)) {
    LOG_ERRORF("UploadFileRequest: %s", err.message().c_str());
    f.deviceFolderOk = false;
    return f;
  }
  Error bad = CheckFileName(req.FName);
  if (!bad) bad = CheckMd5Text(found->md5);
  if (!bad && req.FTSize < 0) bad = Errorf("the announced size %lld is negative", static_cast<long long>(req.FTSize));
  if (bad) {
    LOG_ERRORF("UploadFileRequest: %s", bad.message().c_str());
    f.fileOk = false;
    return f;
  }

  // Both settings in one hold, so they belong together.
  {
    process::SvcConf::Locked conf(*link.appConf);
    found->uploadPath = conf.UploadPath();
    found->thumbRootPath = conf.ThumbRootPath();
  }
  if (found->uploadPath.empty()) {
    LOG_ERROR("创建设备目录出错:the upload folder is not set");
    f.uploadFolderSet = false;
    return f;
  }
  found->paths = FormUploadPaths(found->uploadPath, found->thumbRootPath, dev.DeviceName, dev.DeviceUUID, req.FName,
                                 found->md5, req.FAddDate);
  LOG_FINESTF("缩略图路径:%s", vlog::Quote(found->paths.thumbPath).c_str());

  // Complete at its target path.
  if (util::FileIsExist(found->paths.targetPath)) {
    LOG_DEBUGF("文件已经存在:%s", vlog::Quote(found->paths.targetPath).c_str());
    if (HoldsContent(found->paths.targetPath, req.FTSize, found->md5)) {
      LOG_DEBUG("2校验文件MD5通过");
      f.completeAtTarget = true;
    }
  }
  return f;
}

// Registers the upload folder as a root path (once per pair of settings) and
// makes the device folder; 0 or the answer's code.
int64_t ReadyUploadRoot(HttpService& link, HttpServiceAuth& dev, const Found& found, UploadRoot* root)
    REQUIRES(link.clientInfosLock) {
  int64_t rootId = 0;
  if (!link.database->IsRootPathExist(found.uploadPath, found.thumbRootPath, &rootId)) {
    if (Error err = link.database->SaveFileRootPath(found.uploadPath, found.thumbRootPath, &rootId)) {
      // Files must never be catalogued under a root path that does not exist.
      LOG_ERRORF("保存上传根目录出错:%s", err.message().c_str());
      return REST_DATAERR;
    }
  }
  dev.UploadRootPathId = rootId;
  *root = UploadRoot{rootId, found.uploadPath, found.thumbRootPath};
  dev.UploadRootPath = found.paths.deviceFolder;
  if (Error err = platform::fs::MakeDirs(found.paths.deviceFolder)) {
    LOG_ERRORF("创建设备目录出错:%s", err.message().c_str());
    return REST_MKDIRERR;
  }
  return REST_SUCCESS;
}

// Drops an upload entry that is not placed, with its partial file.
void DropEntry(HttpService& link, const std::string& md5) REQUIRES(link.clientInfosLock) {
  UploadFileInfo* entry = nullptr;
  if (!link.HasExistUploadFileInfo(md5, &entry)) return;
  // Verified meanwhile by another request (while a thumbnail freed the lock):
  // that request places and catalogues it.
  if (entry->State() == UploadState::kVerified || entry->State() == UploadState::kPlaced) return;
  const std::string partial = entry->FPartialPath;
  link.RemoveFileInfo(md5);
  LOG_DEBUGF("删除文件:%s", vlog::Quote(partial).c_str());
  (void)platform::fs::RemoveFile(partial);  // a file that is not there is no fault
}

// The kind's line for standard output goes to `consoleLine`, written once
// the lock is released.
int64_t CatalogueInPlace(HttpService& link, const FileUploadRequest& req, HttpServiceAuth& dev, const Found& found,
                         const UploadRoot& root, std::string* consoleLine) REQUIRES(link.clientInfosLock) {
  const UploadPaths& paths = found.paths;
  LOG_DEBUGF("实际文件已经存在,保存信息记录:%s", vlog::Quote(paths.targetPath).c_str());
  UploadFileInfo transient = NewEntry(req, found.md5, paths);
  transient.FRoot = root;
  const std::string upper = UpperAscii(req.FName);
  if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".JPG") == 0) {
    *consoleLine = "普通照片\n";
  } else if (transient.FType == datalayer::ThumbKind::kVideo) {
    *consoleLine = "视频\n";
  }
  if (!util::FileIsExist(paths.thumbPath)) {
    LOG_DEBUGF("生成缩略图文件:%lld,%s,%s", static_cast<long long>(datalayer::ToInt(transient.FType)),
               vlog::Quote(paths.targetPath).c_str(), vlog::Quote(paths.thumbPath).c_str());
    MakeThumbnail(link, transient.FType, paths.targetPath, paths.thumbPath);
  }
  int64_t fileId = 0;
  if (Error err = link.SaveFileInfoToDatabase(transient, dev, &fileId)) {
    LOG_ERRORF("保存数据库出错:%s", err.message().c_str());
    return REST_DATAERR;
  }
  StoreLastUpload(link, dev, req.FAddDate);
  DropEntry(link, found.md5);  // the content is catalogued: its upload is over
  return REST_FILEEXIST;
}

// Opens a new entry and sets `*offset` to its count (0, or what a partial
// file left by an earlier run holds). False, with nothing done, when another
// request opened an entry of the content while the room was made (the lock
// may be free then): the announcement is to be decided again.
bool NewUpload(HttpService& link, const FileUploadRequest& req, const Found& found, int64_t* offset)
    REQUIRES(link.clientInfosLock) {
  link.ExpireUploads(1);  // room for one more
  if (link.fileInfos.Find(found.md5) != nullptr) return false;
  LOG_FINESTF("生成文件上传信息,FName:%s,MD5:%s", vlog::Quote(req.FName).c_str(), vlog::Quote(found.md5).c_str());
  UploadFileInfo fresh = NewEntry(req, found.md5, found.paths);
  // A partial file left by an earlier run resumes, unless it cannot be the
  // start of this file (not shorter than it) or a restart is asked for.
  platform::fs::FileStatus st;
  if (platform::fs::Stat(fresh.FPartialPath, &st).ok() && st.is_regular) {
    if (req.FReset == 1 || st.size >= static_cast<uint64_t>(req.FTSize)) {
      LOG_DEBUGF("删除文件:%s", vlog::Quote(fresh.FPartialPath).c_str());
      if (Error err = platform::fs::RemoveFile(fresh.FPartialPath)) LOG_WARNING(err.message());
    } else {
      LOG_DEBUGF("resuming the partial file at %llu bytes:%s", static_cast<unsigned long long>(st.size),
                 vlog::Quote(fresh.FPartialPath).c_str());
      fresh.FUploadedLen = static_cast<int64_t>(st.size);
    }
  }
  // The digest starts with the first chunk, when the partial file is open.
  link.AddNewFileInfo(fresh);
  *offset = fresh.FUploadedLen;
  return true;
}

// Act's answer when the announcement is to be decided again; never a result code.
constexpr int64_t kDecideAgain = -1;

int64_t Act(HttpService& link, const FileUploadRequest& req, HttpServiceAuth& dev, const AnnounceDecision& d,
            Found& found, UploadStepOutput* out) REQUIRES(link.clientInfosLock) {
  int64_t* offset = &out->offset;
  switch (d.step) {
    case AnnounceStep::kAnswer:
      return d.code;
    case AnnounceStep::kAlreadyCatalogued: {
      const datalayer::FileInfo& record = found.record;
      if (!util::FileIsExist(record.ThumbnailPath)) {
        MakeThumbnail(link, UploadThumbKind(req.FName), record.FilePath, record.ThumbnailPath);
      }
      LOG_DEBUGF("文件记录以及实际文件都存在已经存在:%s", vlog::Quote(record.FilePath).c_str());
      StoreLastUpload(link, dev, req.FAddDate);
      return d.code;
    }
    default:
      break;
  }

  UploadRoot root;
  if (int64_t code = ReadyUploadRoot(link, dev, found, &root)) return code;
  if (d.step == AnnounceStep::kCatalogueInPlace) return CatalogueInPlace(link, req, dev, found, root, &out->consoleLine);
  if (d.step == AnnounceStep::kNoUpload) return d.code;

  if (Error err = platform::fs::MakeDirs(found.paths.monthFolder)) {
    LOG_ERRORF("创建目录失败:%s", err.message().c_str());
    return REST_MKDIRERR;
  }
  dev.UploadCurPath = found.paths.monthFolder;
  dev.UploadCurRoot = root;
  dev.LastFileLabelId = dev.DeviceLabelId;
  int year = 0, month = 0;
  PhoneYearMonth(req.FAddDate, &year, &month);
  dev.LastFileCreateYear = year;
  dev.LastFileCreateMonth = month;

  switch (d.step) {
    case AnnounceStep::kResume:
      *offset = d.offset;
      return d.code;
    case AnnounceStep::kRestart: {
      UploadFileInfo& entry = *found.entry;
      link.partialFiles.Close(found.md5);  // once its hashing is done
      entry.FUploadedLen = 0;
      entry.FDigest.reset();
      entry.MoveTo(UploadState::kAnnounced);
      LOG_DEBUGF("删除文件:%s", vlog::Quote(entry.FPartialPath).c_str());
      // A partial file that cannot be removed is cut back at the next chunk.
      (void)platform::fs::RemoveFile(entry.FPartialPath);
      *offset = 0;
      return d.code;
    }
    case AnnounceStep::kNewEntry:
      if (!NewUpload(link, req, found, offset)) return kDecideAgain;
      return d.code;
    default:
      return REST_DATAERR;  // every step is handled above
  }
}

int64_t Announce(HttpService& link, const FileUploadRequest& req, HttpServiceAuth& dev, UploadStepOutput* out)
    REQUIRES(link.clientInfosLock) {
  link.ExpireUploads(0);
  link.SweepPartialFilesIfDue();
  for (;;) {
    Found found;
    found.md5 = UpperAscii(req.FMd5);
    const AnnounceFacts facts = GatherFacts(link, req, dev, &found);
    const AnnounceDecision d = DecideAnnounce(facts);
    if (d.step != AnnounceStep::kRetryCompletion) {
      const int64_t code = Act(link, req, dev, d, found, out);
      if (code != kDecideAgain) return code;
      continue;  // the content got an entry while the room was made
    }
    LOG_INFOF("upload %s is %s, completing it again:%s", vlog::Quote(found.md5).c_str(),
              UploadStateName(found.entry->State()), vlog::Quote(found.entry->FFileSavePath).c_str());
    const int64_t code = CompleteUpload(link, *found.entry, dev);  // the entry is gone once it is done
    if (code == REST_UPLOADFINISH) return d.code;
    if (code != REST_SUCCESS) return code;
    // Its verified file was gone: the entry started over with no bytes, so
    // this announcement is decided afresh (once: the entry is not verified
    // now), as one of an entry that restarts.
  }
}

}  // namespace

void HttpService::UploadFileRequest(ResponseWriter& w, const Request& r) {
  ServeUploadRoute<FileUploadRequest>(
      *this, w, r, {"UploadFileRequest REST_SVRUUIDERR:", "UploadFileRequest REST_AUTHCODEERR:"}, &Announce);
}

}  // namespace restapi
