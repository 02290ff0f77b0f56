// The duplicate-file report of one import run.
//
// A run collects every content it met at more than one place, grouped by
// digest, with "ok" on the copy the catalogue keeps and "no" on the others,
// and every file whose type it did not know. The report belongs to the run's
// thread and is dropped when the run ends; it is not thread-safe.
//
// EncodeJSON gives the file's exact text: one compact line, keys in field
// order, "<", ">" and "&" escaped as \u003c, \u003e and \u0026, an absent
// unknown list as null. Bytes that are not valid UTF-8 are written as
// \ufffd, so a name of any bytes never keeps the report from being written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace localfile {

struct fileItem {
  std::string Name;     // "name": text after the last separator of Path
  datalayer::FileAttr Type{};  // "type": the file type's FileAttr
  std::string Path;     // "path": full path
  std::string Reserve;  // "reserve": "ok" kept by the catalogue, "no" not kept
};

struct duplicateFileItem {
  std::string FileMd5;            // "filemd5"
  std::vector<fileItem> FileList;  // "filelist", in the order first added
};

struct duplicateFile {
  std::string Name;         // "name"
  std::string Detail;       // "detail"
  std::string Ver;          // "ver"
  std::string SrcRootPath;  // "srcpath"
  std::string StartReason;  // "startreason"
  std::string BeginTime;    // "begintime"
  std::string EndTime;      // "endtime"
  int64_t TotalMediaFiles = 0;
  int64_t TotalImageFiles = 0;
  int64_t TotalVideoFiles = 0;
  int64_t TotalAudioFiles = 0;
  int64_t TotalUnknownFiles = 0;
  std::vector<duplicateFileItem> Files;             // "files"; grown by UpdateFileItem only
  std::optional<std::vector<fileItem>> UnknownFiles;  // "unknownfiles"; null until the first

  // Number of groups.
  int64_t Length() const { return static_cast<int64_t>(Files.size()); }

  // Adds `item` to the group of `md5` (digests compared ignoring letter
  // case), opening the group when there is none. An item of that group with
  // the same name and path only takes the new reserve mark. The group is
  // found through an index, so a call costs the same however many groups
  // the report holds.
  void UpdateFileItem(const std::string& md5, const fileItem& item);

  void AddUnknownFileItem(const fileItem& item);

  std::string EncodeJSON() const;

 private:
  // The groups by digest, ignoring ASCII letter case (as if keyed by the
  // upper-cased digest): an open-addressing table, at most half full, whose
  // slots hold the digest's hash in the upper 32 bits and the group's
  // position in Files plus one in the lower ones (0: empty). It is rebuilt
  // from Files when it fills up or when Files no longer has the groups it
  // indexes.
  size_t slotOf(const std::string& md5, uint64_t hash) const;
  void reindex();
  std::vector<uint64_t> slots_;
  size_t indexed_ = 0;  // groups in slots_
};

// Writes `report` as `appCurPath` + "/dfile/dfile.json", making the folder
// when missing. The new file replaces the old one whole, through a temporary
// file and a rename, so a failure leaves the previous report untouched.
Error WriteDuplicateFileReport(const std::string& appCurPath, const duplicateFile& report);

}  // namespace localfile
