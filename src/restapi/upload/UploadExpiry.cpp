// Uploads that leave the table without completing: idle for too long, or the
// idle-longest when the table is full; and the sweep of partial files that
// an earlier run left and nobody resumed, at start and hourly after.
//
// An entry that leaves takes its partial file with it. One that holds a
// verified file is placed and catalogued first, its thumbnail made with the
// link's lock free (so ExpireUploads may let the lock go); when that fails
// the file stays where it is (a verified partial file too: the sweep keeps
// it), and the log says where. One whose verified file is gone is just
// dropped; one that a request used while the lock was free stays.
#include <system_error>
#include <thread>

#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"

namespace restapi {

namespace {

void LetGo(HttpService& link, UploadFileInfo& leaving, const char* why) REQUIRES(link.clientInfosLock) {
  const std::string md5 = leaving.FMd5;
  UploadFileInfo* entry = &leaving;
  if (entry->State() == UploadState::kVerified || entry->State() == UploadState::kPlaced) {
    // One more try to place and catalogue it; its verified bytes are never
    // deleted here. Its thumbnail waits with the link's lock free, as a
    // request's does: phones are served meanwhile, and the entry may have
    // been finished, restarted or used again when the lock is back.
    HttpServiceAuth* device = nullptr;
    if (link.HasExistLocalAuthInfo(entry->FDeviceAuth, &device)) {
      const int64_t lastUse = entry->FLastMsgTime;
      if (CompleteUpload(link, *entry, *device) == REST_UPLOADFINISH) {
        LOG_INFOF("upload %s leaves the table (%s): its file is catalogued", vlog::Quote(md5).c_str(), why);
        return;  // the entry is gone
      }
      entry = link.fileInfos.Find(md5);
      if (entry == nullptr) return;  // another request ended it meanwhile
      if (entry->FLastMsgTime != lastUse) return;  // used again: no longer the one to leave
    }
    if (entry->State() == UploadState::kVerified) {
      LOG_ERRORF("upload %s leaves the table (%s) unplaced: its verified bytes stay at %s", vlog::Quote(md5).c_str(),
                 why, vlog::Quote(entry->FPartialPath).c_str());
      link.RemoveFileInfo(md5);
      return;
    }
    if (entry->State() == UploadState::kPlaced) {
      LOG_ERRORF("upload %s leaves the table (%s) uncatalogued: its verified file stays at %s",
                 vlog::Quote(md5).c_str(), why, vlog::Quote(entry->FFileSavePath).c_str());
      link.RemoveFileInfo(md5);
      return;
    }
    // Its verified file was gone: it started over, and is dropped as any other.
  }
  const std::string partial = entry->FPartialPath;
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
  // The link's lock only for the table check and the removal of one file.
  partialSweep.Run(uploadPath, cutoff, [this](const std::string& md5, const std::function<void()>& action) {
    ClientInfosHold hold(*this);
    if (fileInfos.Find(md5) != nullptr || partialFiles.IsOpen(md5)) return false;
    action();
    return true;
  });
}

void HttpService::SweepPartialFilesIfDue() {
  const int64_t now = UploadNow();
  if (now - lastSweep < uploadLimits.sweepEvery.count()) return;
  platform::MutexLock lock(sweepMu_);
  if (sweeping_) return;
  lastSweep = now;
  if (sweepThread_.joinable()) sweepThread_.join();  // ended: it has cleared sweeping_
  sweeping_ = true;
  try {
    sweepThread_ = std::thread([this] {
      try {
        RemoveStalePartialFiles();
      } catch (const std::exception& e) {
        LOG_ERRORF("partial file sweep: %s", e.what());
      } catch (...) {
        LOG_ERROR("partial file sweep: unknown fault");
      }
      platform::MutexLock done(sweepMu_);
      sweeping_ = false;
    });
  } catch (const std::system_error& e) {
    sweeping_ = false;  // no thread to be had: the next due announcement tries again
    LOG_WARNINGF("partial file sweep: %s", e.what());
  }
}

void HttpService::WaitForSweep() {
  std::thread thread;
  {
    platform::MutexLock lock(sweepMu_);
    thread = std::move(sweepThread_);
  }
  if (thread.joinable()) thread.join();
}

}  // namespace restapi
