// The per-file step of an import as facts, a decision, and its action.
//
// For each file of a known type a run first gathers the facts: the file's
// digest, size and times, a photo's metadata, the paths derived from them,
// the catalogue's row for the digest and which of the files named there
// exist (all the I/O). DecideFile then tells, from those facts alone, what
// the file is to the catalogue and what follows: new (insert), the catalogued
// file itself (same), another copy of a catalogued file that stays where it
// is (duplicate), or the catalogued content found here instead (moved); which
// thumbnail is due, which counter grows, what the progress shows as the last
// thumbnail and which items go into the duplicate-file report. The run then
// acts on the decision (ImportRun).
//
// Everything here is pure: no file, tool, catalogue or lock is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datalayer/looks.h"
#include "datalayer/records.h"
#include "localfile/dfile.h"
#include "localfile/loadstate.h"
#include "platform/fs/File.h"

namespace localfile {

// The two sides of a thumbnail box.
inline constexpr uint32_t kBoxLong = 512;
inline constexpr uint32_t kBoxShort = 384;

// What the metadata read of a photo gave.
struct PhotoFacts {
  bool ok = false;   // open, date and size reads succeeded
  std::string date;  // capture date-time as the library gave it (may be empty)
  int32_t isValid = 0, lat = 0, lng = 0;
  uint32_t width = 0, height = 0, orient = 0;
};

// What the video tool's probe read of a video's (or a QuickTime sound's)
// container.
struct ContainerFacts {
  bool probed = false;      // the probe answered
  std::string captureTime;  // local "YYYY-MM-DD hh:mm:ss"; empty: none that counts
  bool hasPlace = false;
  int32_t lat = 0, lng = 0;  // millionths of a degree
};

// Where a capture time comes from.
enum class CaptureSource { kNone, kPhoto, kContainer };

// The capture time and place that a file records, as the create-time rule
// takes them.
struct Capture {
  CaptureSource source = CaptureSource::kNone;
  std::string time;  // local "YYYY-MM-DD hh:mm:ss", a real date-time; empty: none
  int32_t isValid = 0, lat = 0, lng = 0;  // isValid 1: lat and lng are a place
};

// One file of a known type, as the run found it.
struct FileFacts {
  std::string path;      // where the file is now (after an extension change)
  std::string fileName;  // text after the path's last separator
  datalayer::FileTypeMatch type;
  std::string md5;
  int64_t size = 0;
  int64_t birthSec = 0, modifySec = 0;  // creation and modification time, seconds
  std::string birthText, modifyText;    // the same as local time texts
  PhotoFacts photo;                     // photos only
  ContainerFacts container;             // videos and QuickTime sounds only
  std::string relPath;    // path without the leading root path
  std::string thumbPath;  // where this file's thumbnail goes
  std::string relThumb;   // thumbPath without the thumbnail setting; empty unless photo or video
  bool thumbExists = false;  // something exists at thumbPath
  // A client deleted the catalogued file at this path for good after the run
  // began: nothing else is gathered, since the file is passed over.
  bool deletedThisRun = false;
  // The file as the run opened it for its digest; its thumbnail is made from
  // this very file. The decision never looks at it.
  std::shared_ptr<const platform::fs::File> file;
  // The look at the file (datalayer/looks.h). When the store of looks knew it
  // unchanged, the digest is the recorded one, lookFileId the row it was
  // recorded for, and no byte was read; the photo's metadata is then read
  // only when the decision needs it. lookSteady: the look was the same after
  // the digest's read as before it. The decision never looks at these.
  datalayer::FileLook look;
  int64_t lookFileId = 0;
  bool lookSteady = false;

  bool IsImage() const { return type.FileAttr == datalayer::FileAttr::kImage; }
  bool IsVideo() const { return type.FileAttr == datalayer::FileAttr::kVideo; }
};

// The catalogue's first row with the file's digest, if any.
struct CatalogueRow {
  bool found = false;
  datalayer::FileInfo rec;   // with full paths
  bool fileExists = false;   // something exists at rec.FilePath
  bool thumbExists = false;  // something exists at rec.ThumbnailPath
};

// kDeleted: a file deleted by a client during the run, passed over.
enum class FileOutcome { kNew, kSame, kDuplicate, kMoved, kDeleted };

// One call of the thumbnail maker's ThumbnailEx.
struct ThumbJob {
  bool due = false;
  datalayer::ThumbKind kind{};
  std::string source, destination;
  uint32_t width = 0, height = 0, orientation = 0;
  // The open file the tools read (the run's file of the same digest), or
  // none: then `source` is opened.
  std::shared_ptr<const platform::fs::File> file;
};

struct FileDecision {
  FileOutcome outcome = FileOutcome::kNew;
  // The counter that grows once for this file (TotalImageFiles,
  // TotalVideoFiles, TotalAudioFiles), or none.
  LoadCounter counter = nullptr;
  // kNew: the create time stored with the file.
  std::string createTime;
  // The thumbnail to make. For kNew and kMoved only once the catalogue write
  // succeeded.
  ThumbJob thumb;
  // What the progress shows as the last thumbnail; nothing when absent.
  std::optional<std::string> thumbnailName;
  // The name is shown only once the catalogue write succeeded.
  bool nameNeedsWrite = false;
  // Items for the duplicate-file report under the file's digest, in order.
  std::vector<fileItem> report;
};

// The outcome counter that grows once the file's catalogue write (if any)
// has succeeded: NewImageFiles, NewVideoFiles or NewAudioFiles for new
// content by the file's kind (another kind counts as audio), else
// AlreadyCatalogued, Duplicates or MovedFiles; none for kDeleted.
LoadCounter OutcomeCounter(FileOutcome outcome, const FileFacts& f);

// The thumbnail box of a photo of `width` x `height`: landscape when it is
// wider than high, else portrait (0 x 0 gives portrait).
void ChooseThumbBox(uint32_t width, uint32_t height, uint32_t* boxWidth, uint32_t* boxHeight);

// The capture time and place the file records: a photo's date-time when its
// read succeeded and the text converts to a real date-time, and its position
// as the read gave it; a container's capture time and place. The one rule for
// every caller that dates a file by its content (the import, uploads,
// re-dating what is catalogued).
Capture CaptureOf(const FileFacts& facts);

// The create time: `fileTime` (the earlier of the file's creation and
// modification times), or the capture's time when it is earlier than that.
std::string ChooseCreateTime(const std::string& fileTime, const Capture& capture);
// The same for the file's facts.
std::string ChooseCreateTime(const FileFacts& facts);

// Where a file's metadata places it: a photo's GPS position or a container's
// place (CaptureOf). Known when either coordinate is not 0.
struct FilePlace {
  int32_t isValid = 0, lat = 0, lng = 0;
  bool Known() const { return lat != 0 || lng != 0; }
};
FilePlace PlaceOf(const FileFacts& facts);

// What a reread changes in the row of a file catalogued at this path.
struct RereadDecision {
  std::string createTime;  // the capture time to store; empty: the date stays
  bool setPlace = false;   // store `place`
  FilePlace place;
  bool Any() const { return !createTime.empty() || setPlace; }
};

// The reread of `rec`, catalogued at the path of `facts`:
//   the row's CreateTime is one of the file's own times (it was dated by its
//   copy, never set by a client), and ChooseCreateTime now gives a time that
//   is neither of them (a capture time)   -> that time becomes the date
//   any other date (set by a client, an upload's, already the capture time)
//                                          -> the date stays
//   the row's place is 0, 0 and the metadata gives one -> the place is filled
// Nothing else of the row changes.
RereadDecision DecideReread(const FileFacts& facts, const datalayer::FileInfo& rec);

// The decision for one file. Table of outcomes:
//   deleted by a client during the run     -> kDeleted: nothing written, no
//       thumbnail, no counter, no report item (the row is not looked at)
//   not found                              -> kNew: insert; a photo or video
//       gets its missing thumbnail by its type's kind
//   found at this path                     -> kSame: nothing written; the
//       record's missing thumbnail is made
//   found elsewhere, that file exists and
//       was modified no later than this    -> kDuplicate: as kSame, and the
//       report lists the record "ok" and this file "no"
//   found elsewhere otherwise              -> kMoved: the record moves here
//       and this file's thumbnail is made (present or not); the report lists
//       the record "no" and this file "ok"
// Thumbnails only for types with FileThumb 1, and only photos and videos.
FileDecision DecideFile(const FileFacts& facts, const CatalogueRow& row);

}  // namespace localfile
