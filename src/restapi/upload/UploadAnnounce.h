// The decision of "/uploadrequest": what an announcement does, from the
// facts it found.
//
// The route first gathers the facts (the device label made ready, the
// catalogue's record of the content and whether its file is there, the
// checks on the phone's texts, whether the target holds the content, the
// upload entry of the content and its state); DecideAnnounce then tells,
// from those facts alone, which step follows and what it answers; the route
// acts on that (UploadFileRequest.cpp). Facts that cannot change the
// decision need not be gathered: the route leaves them as they are here.
//
// Pure: no file, catalogue or lock is touched.
#pragma once

#include <cstdint>
#include <optional>

#include "restapi/upload/UploadFileInfo.h"

namespace restapi {

struct AnnounceFacts {
  bool labelReady = true;        // the device's label is known, or was found or made now
  bool catalogued = false;       // a catalogue record holds the MD5, and its file is there with this size and MD5
  bool deviceFolderOk = true;    // the device name and identifier make one folder name
  bool fileOk = true;            // FName and FMd5 are path components, FTSize is not negative
  bool uploadFolderSet = true;   // the upload folder setting is not empty
  bool completeAtTarget = false;  // the target path holds a file with this size and MD5
  bool uploadRequest = true;     // Method is "upload_request"
  bool reset = false;            // FReset is 1
  std::optional<UploadState> entry;  // the state of the content's upload entry, if it has one
  int64_t received = 0;              // that entry's bytes received
};

enum class AnnounceStep {
  kAnswer,             // answer `code` and do nothing more
  kAlreadyCatalogued,  // remake a missing thumbnail, record the last upload: 15
  kRetryCompletion,    // place and catalogue the entry's verified file: 15; 17 keeps the
                       // entry; its file gone: the entry starts over, 0 with offset 0
  kCatalogueInPlace,   // catalogue the file at the target: 15 (the content's entry leaves); 17
  kNoUpload,           // register the root and make the device folder, then 0 with offset 0
  kResume,             // as kNoUpload, make the month folder: 0 with the entry's count
  kRestart,            // as kResume, the entry starts again at 0: 0 with 0
  kNewEntry,           // as kResume, a new entry: 0 with its count (0, or a leftover's)
};

struct AnnounceDecision {
  AnnounceStep step = AnnounceStep::kAnswer;
  int64_t code = 0;    // the answer's Result when the step succeeds
  int64_t offset = 0;  // the answer's FOffset when it does
};

// The decision, first match wins:
//   label not ready                                  -> answer 50
//   entry verified or placed (not yet catalogued)     -> kRetryCompletion 15
//   catalogued and present                           -> kAlreadyCatalogued 15
//   device name or identifier unusable               -> answer 51
//   file name, MD5 or size unusable                  -> answer 17
//   no upload folder set                             -> answer 51
//   complete at the target                           -> kCatalogueInPlace 15
//   Method not "upload_request"                      -> kNoUpload 0
//   entry receiving or announced, FReset 1           -> kRestart 0, offset 0
//   entry receiving or announced                     -> kResume 0, offset = received
//   no entry                                         -> kNewEntry 0
AnnounceDecision DecideAnnounce(const AnnounceFacts& facts);

}  // namespace restapi
