/*
 * Guards an upload entry's state: a step forward is accepted only from the state just before it, a
 * return to the start from any state but the last.
 */
#include "restapi/upload/UploadFileInfo.h"

#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace restapi {

const char* UploadStateName(UploadState state) {
  switch (state) {
    case UploadState::kAnnounced:
      return "announced";
    case UploadState::kReceiving:
      return "receiving";
    case UploadState::kVerified:
      return "verified";
    case UploadState::kPlaced:
      return "placed";
    case UploadState::kCatalogued:
      return "catalogued";
  }
  // Reached only by a value outside the enumerators, so a log line's %s still gets text.
  return "unknown";
}

// Only state_ changes here; byte count, digest and paths are left to the caller.
bool UploadFileInfo::MoveTo(UploadState next) {
  bool allowed = false;
  switch (next) {
    case UploadState::kAnnounced:  // a restart, or a start over
      allowed = state_ != UploadState::kCatalogued;
      break;
    // Repeating this move is refused too, so TakeChunk asks for it only while the entry is
    // kAnnounced.
    case UploadState::kReceiving:
      allowed = state_ == UploadState::kAnnounced;
      break;
    case UploadState::kVerified:
      allowed = state_ == UploadState::kReceiving;
      break;
    case UploadState::kPlaced:
      allowed = state_ == UploadState::kVerified;
      break;
    case UploadState::kCatalogued:
      allowed = state_ == UploadState::kPlaced;
      break;
  }
  if (!allowed) {
    LOG_ERRORF("upload %s: no move from %s to %s", vlog::Quote(FMd5).c_str(), UploadStateName(state_), UploadStateName(next));
    return false;
  }
  state_ = next;
  return true;
}

}  // namespace restapi
