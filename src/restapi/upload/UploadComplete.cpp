// The completion of an upload: the received file is verified, flushed to
// disk and moved to its target path without replacing anything (a taken
// name gives the first free "<stem>(N)<ext>"; across file systems a synced
// copy takes the partial file's place), then dated, thumbnailed and
// catalogued.
//
// What remains after each outcome:
// - MD5 differs, or the file cannot be flushed: REST_DATAERR; the partial
//   file and the entry are gone, the target was never touched.
// - The move fails: REST_DATAERR; the entry, verified, keeps its verified
//   partial file and the next chunk or announcement of the content moves it
//   again.
// - The catalogue save fails (or the device entry lacks its label after a
//   new login): REST_DATAERR; the file stays at its new path and the entry,
//   placed, remembers it: the next chunk or announcement of the content only
//   retries the save, and the expiry tries once more before it lets go.
// - A retry finds the verified file gone or changed: REST_SUCCESS; the entry
//   starts over with no bytes and the phone sends the file again. No row is
//   ever written for a file that is not there.
#include "datalayer/database.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"
#include "util/fileutil.h"
#include "util/md5.h"

namespace restapi {

namespace {

// The most free names tried beside a taken one.
constexpr int kMaxNumberedNames = 10000;

// Drops the upload: its partial file and its entry.
void Discard(HttpService& link, const UploadFileInfo& entry) REQUIRES(link.clientInfosLock) {
  const std::string md5 = entry.FMd5, partial = entry.FPartialPath;
  link.RemoveFileInfo(md5);  // closes the file
  LOG_DEBUGF("删除文件:%s", vlog::Quote(partial).c_str());
  if (Error err = platform::fs::RemoveFile(partial)) LOG_WARNING(err.message());
}

// Moves the verified partial file to the target path, or to the first free
// numbered name beside it; sets the entry's path to where it went.
Error PlaceFile(UploadFileInfo& entry) {
  const std::string folder = FolderOf(entry.FFileSavePath);
  const std::string name = NameOf(entry.FFileSavePath);
  if (Error err = platform::fs::MakeDirs(folder)) return err;
  std::string target = entry.FFileSavePath;
  for (int n = 2;; ++n) {
    bool taken = platform::fs::Exists(target);  // known taken: no copy is made for it
    Error err;
    if (!taken) err = platform::fs::MoveNoReplace(entry.FPartialPath, target, &taken);
    if (!taken && !err) break;
    if (!taken || n > kMaxNumberedNames) return err ? err : Errorf("no free name beside %s", vlog::Quote(target).c_str());
    target = folder + NumberedName(name, n);
  }
  if (target != entry.FFileSavePath) {
    LOG_INFOF("file name taken, stored as:%s", vlog::Quote(target).c_str());
  }
  // The new name is durable once the folder is.
  if (Error err = platform::fs::SyncFolder(folder)) LOG_WARNING(err.message());
  entry.FFileSavePath = target;
  entry.MoveTo(UploadState::kPlaced);
  return Error();
}

// The verified partial file is still there, whole.
bool PartialIsWhole(const UploadFileInfo& entry) {
  platform::fs::FileStatus st;
  return platform::fs::Stat(entry.FPartialPath, &st).ok() && st.is_regular &&
         st.size == static_cast<uint64_t>(entry.FTSize);
}

// The entry's verified file is gone or changed: it goes back to no bytes,
// and what is left of its partial file goes.
void StartOver(HttpService& link, UploadFileInfo& entry, const std::string& where) REQUIRES(link.clientInfosLock) {
  LOG_ERRORF("upload %s: its verified file is no longer at %s; it starts again from 0", vlog::Quote(entry.FMd5).c_str(),
             vlog::Quote(where).c_str());
  link.partialFiles.Close(entry.FMd5);
  (void)platform::fs::RemoveFile(entry.FPartialPath);  // a file that is not there is no fault
  entry.FUploadedLen = 0;
  entry.FDigest.reset();
  entry.MoveTo(UploadState::kAnnounced);
}

}  // namespace

int64_t CompleteUpload(HttpService& link, UploadFileInfo& entry, HttpServiceAuth& device, ThumbnailWait wait) {
  if (entry.State() == UploadState::kReceiving) {
    platform::fs::File* file = nullptr;
    int64_t received = entry.FUploadedLen;
    Error err = link.partialFiles.Open(entry.FMd5, entry.FPartialPath, &received, entry.FDigest, &file);
    if (!err && received != entry.FUploadedLen) err = Error("the partial file is shorter than what was received");
    if (!err) err = file->Sync();
    LOG_FINESTF("数据收完全了，文件大小:%lld, 实际接收数据总长度:%lld", static_cast<long long>(entry.FTSize),
                static_cast<long long>(entry.FUploadedLen));
    std::string got;
    if (!err && entry.FDigest) got = entry.FDigest->Finish(*file, entry.FTSize);
    if (!err && got.empty()) got = util::GetFileMD5(file->fd(), true);  // hashed as it arrived, or read now
    LOG_FINESTF("原始文件MD5:%s", vlog::Quote(entry.FMd5).c_str());
    LOG_FINESTF("接收始文件MD5:%s", got.c_str());
    if (err || !EqualFoldAscii(got, entry.FMd5)) {
      if (err) LOG_ERROR(err.message());
      LOG_ERROR("数据校验失败");
      Discard(link, entry);
      return REST_DATAERR;
    }
    LOG_FINESTF("校验成功,关闭文件,此文件的创建时间:%s", vlog::Quote(entry.FAddDate).c_str());
    link.partialFiles.Close(entry.FMd5);
    entry.FDigest.reset();
    entry.MoveTo(UploadState::kVerified);
  } else if (entry.State() == UploadState::kPlaced) {
    // Retried: the file placed earlier must still hold the content.
    if (!HoldsContent(entry.FFileSavePath, entry.FTSize, entry.FMd5)) {
      StartOver(link, entry, entry.FFileSavePath);
      return REST_SUCCESS;
    }
  } else if (entry.State() == UploadState::kVerified && !PartialIsWhole(entry)) {
    StartOver(link, entry, entry.FPartialPath);
    return REST_SUCCESS;
  }

  if (entry.State() == UploadState::kVerified) {
    if (Error perr = PlaceFile(entry)) {
      LOG_ERRORF("移动文件出错:%s", perr.message().c_str());
      LOG_ERRORF("upload %s is verified but not placed; its bytes stay at %s", vlog::Quote(entry.FMd5).c_str(),
                 vlog::Quote(entry.FPartialPath).c_str());
      return REST_DATAERR;
    }
    LOG_DEBUGF("生成缩略图文件:%lld,%s,%s", static_cast<long long>(datalayer::ToInt(entry.FType)),
               vlog::Quote(entry.FFileSavePath).c_str(), vlog::Quote(entry.FThumbPathFile).c_str());
    const UploadFileInfo placed = entry;  // `entry` may be gone once the lock was free
    if (Error terr = MakeUploadThumbnail(link, placed.FType, placed.FFileSavePath, placed.FThumbPathFile, wait)) {
      LOG_ERRORF("生成缩略图文件失败:%s", terr.message().c_str());
    }
    // After the thumbnail: the tools' reads would move the access time again.
    link.ModifyFileCreateTime(placed);
    if (link.fileInfos.Find(placed.FMd5) != &entry || entry.State() != UploadState::kPlaced) {
      // Another request of this content catalogued or restarted it meanwhile.
      datalayer::FileInfo record;
      bool catalogued = false;
      if (link.database->IsFileInfoExist(placed.FMd5, &record, &catalogued)) catalogued = false;
      LOG_INFOF("upload %s was %s by another request while its thumbnail was made", vlog::Quote(placed.FMd5).c_str(),
                catalogued ? "catalogued" : "restarted");
      return catalogued ? REST_UPLOADFINISH : REST_DATAERR;
    }
  }
  if (entry.State() != UploadState::kPlaced) return REST_DATAERR;
  return CataloguePlacedUpload(link, entry, device) ? REST_UPLOADFINISH : REST_DATAERR;
}

bool HoldsContent(const std::string& path, int64_t size, const std::string& md5) {
  platform::fs::FileStatus st;
  if (!util::FileIsExistEx(path, &st)) return false;
  if (size < 0 || st.size != static_cast<uint64_t>(size)) return false;
  return EqualFoldAscii(util::GetFileMD5Str(path), md5);
}

bool CataloguePlacedUpload(HttpService& link, UploadFileInfo& entry, HttpServiceAuth& device) {
  entry.FDeviceAuth = device.AuthCode;
  UploadFileInfo placed = entry;
  placed.FName = NameOf(entry.FFileSavePath);  // the name it got
  int64_t fileId = 0;
  if (Error err = link.SaveFileInfoToDatabase(placed, device, &fileId)) {
    LOG_ERRORF("保存数据库出错:%s", err.message().c_str());
    return false;
  }
  entry.MoveTo(UploadState::kCatalogued);
  StoreLastUpload(link, device, entry.FAddDate);
  const std::string md5 = entry.FMd5;
  link.RemoveFileInfo(md5);  // `entry` is gone from here on
  return true;
}

}  // namespace restapi
