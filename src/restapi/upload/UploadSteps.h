// Steps that the two upload routes share. Each is called with
// clientInfosLock held and answers a result code of restapi.h.
#pragma once

#include <cstdint>
#include <string>

#include "restapi/HttpService.h"

namespace restapi {

// The thumbnail box of uploaded files.
inline constexpr uint32_t kUploadThumbWidth = 320;
inline constexpr uint32_t kUploadThumbHeight = 240;

// Makes sure the device entry holds the id of its device label: an id taken
// from the upload mark is confirmed once per entry (a label that is gone, or
// that another device's identifier now holds, counts as none); without one
// the label is looked up by name and identifier or made. 0 when done,
// REST_LABELERR when the catalogue fails.
int64_t ReadyDeviceLabel(HttpService& link, HttpServiceAuth& device) REQUIRES(link.clientInfosLock);

// Records `addDate` as the device's last upload, in the entry and in its
// upload mark (a failed write is logged by the catalogue).
void StoreLastUpload(HttpService& link, HttpServiceAuth& device, const std::string& addDate)
    REQUIRES(link.clientInfosLock);

// The content at `path` has `size` bytes and this MD5 (size first: the
// digest is read only when the size matches).
bool HoldsContent(const std::string& path, int64_t size, const std::string& md5);

// The create time of the uploaded file at `path` (named `name`, added on
// the phone at `addDate`): its own capture time, read as an import reads it
// (a photo's through the metadata library, a video's or QuickTime sound's
// through the video tool's probe), when that is a real date-time earlier
// than the file's own times; else the phone's date. Local
// "YYYY-MM-DD hh:mm:ss".
std::string UploadCreateTime(HttpService& link, const std::string& path, const std::string& name,
                             const std::string& addDate);

// Whether a thumbnail's wait frees the link's lock.
enum class ThumbnailWait {
  kReleaseLock,  // other requests run meanwhile: the caller looks again at what it holds
  kKeepLock,     // the caller walks the upload table and must not let it change
};

// Makes the 320 x 240 thumbnail of an uploaded file through the service's
// tool pool and returns the maker's result once the job has ended. With
// kReleaseLock the link's lock is free while the job waits and runs and is
// held again on return; pointers into the upload table may then be stale
// (device entries stay).
Error MakeUploadThumbnail(HttpService& link, datalayer::ThumbKind kind, const std::string& source,
                          const std::string& destination, ThumbnailWait wait = ThumbnailWait::kReleaseLock)
    REQUIRES(link.clientInfosLock);

// Completes an upload whose bytes have all arrived: checks the MD5, moves
// the file into place without replacing anything, dates it, makes its
// thumbnail and catalogues it. For an entry verified earlier it tries the
// move again, for one placed earlier the save, once its file is found to
// still hold the content. REST_UPLOADFINISH when done (the entry is then
// removed); REST_SUCCESS when the verified file was gone and the entry
// started over from 0; REST_DATAERR otherwise (see UploadComplete.cpp for
// what remains in each case). The thumbnail's wait frees the link's lock
// unless `wait` keeps it; when another request of the content finished or
// restarted the entry meanwhile, the answer is REST_UPLOADFINISH if the
// content is catalogued, else REST_DATAERR, and `entry` may be gone.
int64_t CompleteUpload(HttpService& link, UploadFileInfo& entry, HttpServiceAuth& device,
                       ThumbnailWait wait = ThumbnailWait::kReleaseLock) REQUIRES(link.clientInfosLock);

// Catalogues the placed file of `entry` under its fixed root and `device`'s
// label. On success the entry is catalogued, `device`'s last upload is
// recorded and the entry leaves the table (`entry` is gone): true. On
// failure "保存数据库出错:" is logged and the entry stays placed: false.
bool CataloguePlacedUpload(HttpService& link, UploadFileInfo& entry, HttpServiceAuth& device)
    REQUIRES(link.clientInfosLock);

}  // namespace restapi
