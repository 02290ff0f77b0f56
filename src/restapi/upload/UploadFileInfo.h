// UploadFileInfo: one announced upload in progress.
//
// Kept in the upload table of HttpService (UploadTable) under its FMd5 and
// owned by that table. Every read and change happens with clientInfosLock
// held.
//
// The chunks go to the upload's own partial file (FPartialPath), never to the
// target: only a verified file is moved to FFileSavePath, and then never over
// a file that is already there. While chunks arrive the partial file is open
// in HttpService::partialFiles under FMd5 (the open file of this record).
//
// The entry's state is one value, changed only through MoveTo:
//
//   kAnnounced --first chunk--> kReceiving --MD5 matches--> kVerified
//        ^                          |                           |
//        +---- restart (FReset) ----+                 moved into place
//        |                                                      v
//        +-- its file is gone or changed: start over --- kVerified, kPlaced
//                                                               |
//                                            catalogued --> kCatalogued
//
// kReceiving fixes the target path and the root (FRoot) the file is
// catalogued under; kVerified holds all its bytes, verified, in the partial
// file, which could not be moved to FFileSavePath yet (the next request of
// the content tries again); kPlaced holds a verified file at FFileSavePath
// that no catalogue row names yet; kCatalogued is the last state: the entry
// then leaves the table. An entry whose verified file is no longer there
// (or no longer holds the content) starts over from kAnnounced with no
// bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datalayer/records.h"
#include "restapi/upload/UploadDigest.h"

namespace restapi {

enum class UploadState {
  kAnnounced,   // no chunk yet
  kReceiving,   // chunks arrive in the partial file
  kVerified,    // every byte verified in the partial file; not yet at FFileSavePath
  kPlaced,      // verified and at FFileSavePath; its catalogue record is missing
  kCatalogued,  // its record is written
};

// The state's name for log lines.
const char* UploadStateName(UploadState state);

// A root path of the catalogue as an upload uses it: its id and the two
// folders registered under it (the settings UploadPath and ThumbRootPath of
// the time).
struct UploadRoot {
  int64_t id = 0;           // FileLoadPathId; 0 for none
  std::string folder;       // the upload folder
  std::string thumbFolder;  // the thumbnail root
};

struct UploadFileInfo {
  std::string FId;           // not used: always empty
  int64_t FUploadTime = 0;   // not used: never set
  int64_t FLastMsgTime = 0;  // the upload clock's time of the entry's last request (milliseconds)
  datalayer::ThumbKind FType = datalayer::ThumbKind::kImage;  // thumbnail kind: image or video
  std::string FName;         // the announced file name
  int64_t FTSize = 0;        // the announced size in bytes
  int64_t FTCrc32 = 0;       // the announced CRC-32; not read
  std::string FMd5;          // the announced MD5 in upper case; the table key
  std::string FAddDate;      // the announced add date (milliseconds since 1970, as text)
  std::string FModifyDate;   // the announced modification date, same form
  int64_t FDuration = 0;     // the announced duration; not read
  std::string Latitude;      // the announced latitude text
  std::string Longitude;     // the announced longitude text
  std::string FFileSavePath;   // full path of the target file; once placed, where it went
  std::string FThumbPathFile;  // full path of the file's thumbnail
  int64_t FUploadedLen = 0;    // bytes received so far: the partial file's size
  int64_t SaveFileInfoLabelId = 0;  // not used: always 0

  std::string FPartialPath;  // "<device folder>/.partial/<FMd5>", where the chunks go
  UploadRoot FRoot;          // fixed by the first chunk: the root FFileSavePath lies below
  std::string FDeviceAuth;   // the device table's key of the device that sent the last chunk
  // The MD5 of the partial file's first FUploadedLen bytes, kept up as they
  // are written; none for an entry that is not receiving.
  std::shared_ptr<UploadDigest> FDigest;

  UploadState State() const { return state_; }
  // The one place the state changes. A move the diagram above does not have
  // is refused (logged, state unchanged) and answers false.
  bool MoveTo(UploadState next);

 private:
  UploadState state_ = UploadState::kAnnounced;
};

}  // namespace restapi
