#include "restapi/upload/UploadAnnounce.h"

#include "restapi/restapi.h"

namespace restapi {

AnnounceDecision DecideAnnounce(const AnnounceFacts& f) {
  auto answer = [](int64_t code) { return AnnounceDecision{AnnounceStep::kAnswer, code, 0}; };
  if (!f.labelReady) return answer(REST_LABELERR);
  // A verified file is placed and catalogued before anything else can
  // answer: otherwise it would never be placed, or no row would name it.
  if (f.entry == UploadState::kVerified || f.entry == UploadState::kPlaced) {
    return {AnnounceStep::kRetryCompletion, REST_FILEEXIST, 0};
  }
  if (f.catalogued) return {AnnounceStep::kAlreadyCatalogued, REST_FILEEXIST, 0};
  if (!f.deviceFolderOk) return answer(REST_MKDIRERR);
  if (!f.fileOk) return answer(REST_DATAERR);
  if (!f.uploadFolderSet) return answer(REST_MKDIRERR);
  if (f.completeAtTarget) return {AnnounceStep::kCatalogueInPlace, REST_FILEEXIST, 0};
  if (!f.uploadRequest) return {AnnounceStep::kNoUpload, REST_SUCCESS, 0};
  if (f.entry) {
    if (f.reset) return {AnnounceStep::kRestart, REST_SUCCESS, 0};
    return {AnnounceStep::kResume, REST_SUCCESS, f.received};
  }
  return {AnnounceStep::kNewEntry, REST_SUCCESS, 0};
}

}  // namespace restapi
