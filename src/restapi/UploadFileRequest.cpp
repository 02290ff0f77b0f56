// "/uploadrequest": a paired phone announces a file before sending it. The
// content may be on the server already (answered 15, a missing thumbnail
// made again), complete at its target path (catalogued in place, 15), or
// still to come: then the upload entry is opened, resumed or restarted and
// the answer tells how many bytes the server holds.
#include <cstdio>

#include "datalayer/database.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "restapi/UploadPaths.h"
#include "restapi/UploadSteps.h"
#include "restapi/restapi.h"
#include "util/fileutil.h"
#include "util/md5.h"

namespace restapi {

namespace {

// The content at `path` has `size` bytes and this MD5 (size first: the
// digest is read only when the size matches).
bool HoldsContent(const std::string& path, int64_t size, const std::string& md5) {
  platform::fs::FileStatus st;
  if (!util::FileIsExistEx(path, &st)) return false;
  if (size < 0 || st.size != static_cast<uint64_t>(size)) return false;
  return EqualFoldAscii(util::GetFileMD5Str(path), md5);
}

void MakeThumbnail(HttpService& link, int64_t kind, const std::string& source, const std::string& thumb) {
  if (Error err = link.tProcess.TObj.Thumbnail(kind, source, kUploadThumbWidth, kUploadThumbHeight, thumb)) {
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

// Steps from the device label on; returns the result code and sets the
// offset of the answer.
int64_t Announce(HttpService& link, const FileUploadRequest& req, const std::string& md5, HttpServiceAuth& dev,
                 int64_t* offset) REQUIRES(link.clientInfosLock) {
  if (int64_t code = ReadyDeviceLabel(link, dev)) return code;

  // Catalogued already, and present with this size and content.
  datalayer::FileInfo record;
  bool found = false;
  if (link.database->IsFileInfoExist(md5, &record, &found)) found = false;  // a failed lookup: no record
  if (found) {
    LOG_DEBUGF("文件记录已经存在:%s", vlog::Quote(record.FilePath).c_str());
    if (HoldsContent(record.FilePath, req.FTSize, md5)) {
      LOG_DEBUG("1校验文件MD5通过");
      if (!util::FileIsExist(record.ThumbnailPath)) {
        MakeThumbnail(link, UploadThumbKind(req.FName), record.FilePath, record.ThumbnailPath);
      }
      LOG_DEBUGF("文件记录以及实际文件都存在已经存在:%s", vlog::Quote(record.FilePath).c_str());
      StoreLastUpload(link, dev, req.FAddDate);
      return REST_FILEEXIST;
    }
  }

  // Texts that become path components; nothing is made for a refused one.
  if (Error err = CheckDeviceFolder(dev.DeviceName, dev.DeviceUUID)) {
    LOG_ERRORF("UploadFileRequest: %s", err.message().c_str());
    return REST_MKDIRERR;
  }
  Error bad = CheckFileName(req.FName);
  if (!bad) bad = CheckMd5Text(md5);
  if (!bad && req.FTSize < 0) bad = Errorf("the announced size %lld is negative", static_cast<long long>(req.FTSize));
  if (bad) {
    LOG_ERRORF("UploadFileRequest: %s", bad.message().c_str());
    return REST_DATAERR;
  }

  // Both settings in one hold, so they belong together.
  std::string uploadPath, thumbRootPath;
  {
    process::SvcConf::Locked conf(*link.appConf);
    uploadPath = conf.UploadPath();
    thumbRootPath = conf.ThumbRootPath();
  }
  if (uploadPath.empty()) {
    LOG_ERROR("创建设备目录出错:the upload folder is not set");
    return REST_MKDIRERR;
  }
  int64_t rootId = 0;
  if (link.database->IsRootPathExist(uploadPath, thumbRootPath, &rootId)) {
    dev.UploadRootPathId = rootId;
  } else if (Error err = link.database->SaveFileRootPath(uploadPath, thumbRootPath, &rootId)) {
    // Files must never be catalogued under a root path that does not exist.
    LOG_ERRORF("保存上传根目录出错:%s", err.message().c_str());
    return REST_DATAERR;
  } else {
    dev.UploadRootPathId = rootId;
  }

  const UploadPaths paths =
      FormUploadPaths(uploadPath, thumbRootPath, dev.DeviceName, dev.DeviceUUID, req.FName, md5, req.FAddDate);
  dev.UploadRootPath = paths.deviceFolder;
  if (Error err = platform::fs::MakeDirs(paths.deviceFolder)) {
    LOG_ERRORF("创建设备目录出错:%s", err.message().c_str());
    return REST_MKDIRERR;
  }
  LOG_FINESTF("缩略图路径:%s", vlog::Quote(paths.thumbPath).c_str());

  // Complete at its target path: catalogued where it lies.
  if (util::FileIsExist(paths.targetPath)) {
    LOG_DEBUGF("文件已经存在:%s", vlog::Quote(paths.targetPath).c_str());
    if (HoldsContent(paths.targetPath, req.FTSize, md5)) {
      LOG_DEBUG("2校验文件MD5通过");
      LOG_DEBUGF("实际文件已经存在,保存信息记录:%s", vlog::Quote(paths.targetPath).c_str());
      const UploadFileInfo transient = NewEntry(req, md5, paths);
      const std::string upper = UpperAscii(req.FName);
      if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".JPG") == 0) {
        std::printf("普通照片\n");
      } else if (transient.FType == kUploadVideo) {
        std::printf("视频\n");
      }
      std::fflush(stdout);
      if (!util::FileIsExist(paths.thumbPath)) {
        LOG_DEBUGF("生成缩略图文件:%lld,%s,%s", static_cast<long long>(transient.FType), vlog::Quote(paths.targetPath).c_str(),
                   vlog::Quote(paths.thumbPath).c_str());
        MakeThumbnail(link, transient.FType, paths.targetPath, paths.thumbPath);
      }
      int64_t fileId = 0;
      if (Error err = link.SaveFileInfoToDatabase(transient, dev, &fileId)) {
        LOG_ERRORF("保存数据库出错:%s", err.message().c_str());
        return REST_DATAERR;
      }
      StoreLastUpload(link, dev, req.FAddDate);
      return REST_FILEEXIST;
    }
  }

  if (req.Method != "upload_request") return REST_SUCCESS;

  if (Error err = platform::fs::MakeDirs(paths.monthFolder)) {
    LOG_ERRORF("创建目录失败:%s", err.message().c_str());
    return REST_MKDIRERR;
  }
  dev.UploadCurPath = paths.monthFolder;
  dev.LastFileLabelId = dev.DeviceLabelId;
  int year = 0, month = 0;
  PhoneYearMonth(req.FAddDate, &year, &month);
  dev.LastFileCreateYear = year;
  dev.LastFileCreateMonth = month;

  UploadFileInfo* entry = nullptr;
  if (link.HasExistUploadFileInfo(md5, &entry)) {
    if (req.FReset == 1) {
      link.partialFiles.Close(md5);
      entry->FUploadedLen = 0;
      entry->FStarted = false;
      entry->FPlaced = false;
      entry->FDigest = std::make_shared<UploadDigest>(entry->FPartialPath);
      LOG_DEBUGF("删除文件:%s", vlog::Quote(entry->FPartialPath).c_str());
      // A partial file that cannot be removed is cut back at the next chunk.
      (void)platform::fs::RemoveFile(entry->FPartialPath);
    }
    *offset = entry->FUploadedLen;
    return REST_SUCCESS;
  }

  LOG_FINESTF("生成文件上传信息,FName:%s,MD5:%s", vlog::Quote(req.FName).c_str(), vlog::Quote(md5).c_str());
  UploadFileInfo fresh = NewEntry(req, md5, paths);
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
  fresh.FDigest = std::make_shared<UploadDigest>(fresh.FPartialPath);
  fresh.FDigest->Extend(fresh.FUploadedLen);
  link.AddNewFileInfo(fresh);
  *offset = fresh.FUploadedLen;
  return REST_SUCCESS;
}

}  // namespace

void HttpService::UploadFileRequest(ResponseWriter& w, const Request& r) {
  FileUploadRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  FileUploadResponse res;
  const std::string md5 = UpperAscii(req.FMd5);
  if (req.SvrUUID != ServerIdentifier()) {
    LOG_ERRORF("UploadFileRequest REST_SVRUUIDERR:%s", vlog::Quote(req.SvrUUID).c_str());
    res.Result = REST_SVRUUIDERR;
    w.WriteJson(res.ToJson());
    return;
  }
  {
    platform::WriterLock lock(clientInfosLock);
    HttpServiceAuth* dev = nullptr;
    if (!HasExistLocalAuthInfo(req.AuthCode, &dev)) {
      LOG_ERROR("UploadFileRequest REST_AUTHCODEERR:");
      res.Result = REST_AUTHCODEERR;
    } else if (database == nullptr || appConf == nullptr) {
      LOG_ERROR("UploadFileRequest: the device link is not set up");
      res.Result = REST_DATAERR;
    } else {
      res.Result = Announce(*this, req, md5, *dev, &res.FOffset);
    }
  }
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
