// UploadFileInfo: one announced upload in progress.
//
// Kept in the upload table of HttpService (fileInfos) under its FMd5 and owned
// by that table. Every read and change happens with clientInfosLock held.
//
// The chunks go to the upload's own partial file (FPartialPath), never to the
// target: only a verified file is moved to FFileSavePath, and then never over
// a file that is already there. While chunks arrive the partial file is open
// in HttpService::partialFiles under FMd5 (the open file of this record).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "restapi/UploadDigest.h"

namespace restapi {

struct UploadFileInfo {
  std::string FId;           // not used: always empty
  int64_t FUploadTime = 0;   // not used: never set
  int64_t FLastMsgTime = 0;  // not used: never set
  int64_t FType = 0;         // thumbnail kind: 1 image, 4 video
  std::string FName;         // the announced file name; after the move, the name it got
  int64_t FTSize = 0;        // the announced size in bytes
  int64_t FTCrc32 = 0;       // the announced CRC-32; not read
  std::string FMd5;          // the announced MD5 in upper case; the table key
  std::string FAddDate;      // the announced add date (milliseconds since 1970, as text)
  std::string FModifyDate;   // the announced modification date, same form
  int64_t FDuration = 0;     // the announced duration; not read
  std::string Latitude;      // the announced latitude text
  std::string Longitude;     // the announced longitude text
  std::string FFileSavePath;   // full path of the target file
  std::string FThumbPathFile;  // full path of the file's thumbnail
  int64_t FUploadedLen = 0;    // bytes received so far: the partial file's size
  int64_t SaveFileInfoLabelId = 0;  // not used: always 0

  std::string FPartialPath;  // "<device folder>/.partial/<FMd5>", where the chunks go
  bool FStarted = false;     // the first chunk has fixed FFileSavePath (in the month folder of that time)
  bool FPlaced = false;      // verified and moved to FFileSavePath; only its catalogue record is missing
  // The MD5 of the partial file's first FUploadedLen bytes, kept up as they
  // are written; none for an entry that is not receiving.
  std::shared_ptr<UploadDigest> FDigest;
};

}  // namespace restapi
