// Uploads that leave the table without completing: idle for too long, or the
// idle-longest when the table is full; and, at start, partial files that an
// earlier run left and nobody resumed.
//
// An entry that leaves takes its partial file with it. One that holds a
// verified file in place is catalogued first; when that fails the file stays
// where it is, and the log says where.
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/walk/Walk.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "restapi/UploadSteps.h"

namespace restapi {

namespace {

// The folder that holds the partial files of a device folder.
constexpr char kPartialFolder[] = ".partial";

void LetGo(HttpService& link, UploadFileInfo& entry, const char* why) REQUIRES(link.clientInfosLock) {
  const std::string md5 = entry.FMd5;
  if (entry.State() == UploadState::kPlaced) {
    HttpServiceAuth* device = nullptr;
    if (link.HasExistLocalAuthInfo(entry.FDeviceAuth, &device) && CataloguePlacedUpload(link, entry, *device)) {
      LOG_INFOF("upload %s leaves the table (%s): its file is catalogued", vlog::Quote(md5).c_str(), why);
      return;  // the entry is gone
    }
    LOG_ERRORF("upload %s leaves the table (%s) uncatalogued: its verified file stays at %s", vlog::Quote(md5).c_str(), why,
               vlog::Quote(entry.FFileSavePath).c_str());
    link.RemoveFileInfo(md5);
    return;
  }
  const std::string partial = entry.FPartialPath;
  link.RemoveFileInfo(md5);  // closes the partial file once its hashing is done
  LOG_INFOF("upload %s leaves the table (%s), removing its partial file %s", vlog::Quote(md5).c_str(), why, vlog::Quote(partial).c_str());
  Error err = platform::fs::RemoveFile(partial);
  if (err && platform::fs::Exists(partial)) LOG_WARNING(err.message());
}

}  // namespace

void HttpService::ExpireUploads(size_t room) {
  const int64_t now = UploadNow();
  const int64_t idle = uploadLimits.idle.count();
  while (UploadFileInfo* oldest = fileInfos.Oldest()) {
    const bool expired = now - oldest->FLastMsgTime >= idle;
    const bool full = fileInfos.size() + room > uploadLimits.maxEntries;
    if (!expired && !full) break;
    LetGo(*this, *oldest, expired ? "idle" : "table full");
  }
}

void HttpService::RemoveStalePartialFiles() {
  if (appConf == nullptr) return;
  std::string uploadPath;
  {
    process::SvcConf::Locked conf(*appConf);
    uploadPath = conf.UploadPath();
  }
  if (uploadPath.empty()) return;
  const int64_t cutoff =
      wallClock() - std::chrono::duration_cast<std::chrono::seconds>(uploadLimits.idle).count();
  std::vector<std::string> devices;
  if (platform::ListFolderNames(uploadPath, &devices)) return;  // no upload folder yet
  for (const std::string& device : devices) {
    const std::string folder = platform::WalkJoin(platform::WalkJoin(uploadPath, device), kPartialFolder);
    std::vector<std::string> names;
    if (platform::ListFolderNames(folder, &names)) continue;  // not a device folder with partial files
    for (const std::string& name : names) {
      const std::string path = platform::WalkJoin(folder, name);
      platform::fs::FileStatus st;
      if (platform::fs::Stat(path, &st) || !st.is_regular) continue;
      if (st.modify_time.tv_sec > cutoff) continue;
      LOG_INFOF("removing a partial file left idle since an earlier run: %s", vlog::Quote(path).c_str());
      if (Error err = platform::fs::RemoveFile(path)) LOG_WARNING(err.message());
    }
  }
}

}  // namespace restapi
