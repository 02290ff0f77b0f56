// The catalogue's records: plain values that the catalogue hands out and takes
// back. Integers are 64-bit signed, texts UTF-8; a field a read does not fill
// stays 0 or empty. A record returned by an operation belongs to the caller.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datalayer {

// Codes shared by the catalogue and its callers. They become integers only
// where SQL, the RPC wire or the duplicate-file report need them (ToInt,
// FromInt); a stored value that no name here has passes through unchanged.

// What a file type holds (column FileAttr).
enum class FileAttr : int64_t { kImage = 1, kVideo = 2, kAudio = 4, kUnknown = 100 };
// The kind's word for people: "photo", "video", "audio", else "file".
inline const char* FileAttrWord(FileAttr a) {
  switch (a) {
    case FileAttr::kImage:
      return "photo";
    case FileAttr::kVideo:
      return "video";
    case FileAttr::kAudio:
      return "audio";
    default:
      return "file";
  }
}
// Where a catalogued file came from (column FileSource).
enum class FileSource : int64_t { kImport = 0, kPhone = 1 };
// The thumbnail kind of a file type (column FileType): the thumbnail maker
// treats kImage as a picture, kRaw as a raw photo (import only) and every
// other value as a video.
enum class ThumbKind : int64_t { kImage = 1, kRaw = 2, kVideo = 4 };

template <typename Code>
constexpr int64_t ToInt(Code code) {
  return static_cast<int64_t>(code);
}
template <typename Code>
constexpr Code FromInt(int64_t value) {
  return static_cast<Code>(value);
}

// A media file as the import writes it: FilePath and ThumbnailPath relative
// to the root path RootPathId names. LabelId -1 links no label.
struct MediaFileRecord {
  int64_t LabelId = -1;
  int64_t FileTypeId = 0;
  int64_t RootPathId = 0;
  std::string FilePath;
  std::string ThumbnailPath;
  std::string FileName;
  datalayer::FileSource FileSource = datalayer::FileSource::kImport;
  std::string CreateTime;
  std::string ModifyTime;
  int64_t FileSize = 0;
  int64_t IsInvalid = 0;
  int64_t Lat = 0;
  int64_t Long = 0;
  std::string FileMD5;
};

// A media file found at a new place: the row whose FileMD5 matches takes the
// rest. Paths are relative to the root path RootPathId names.
struct MovedMediaFile {
  int64_t RootPathId = 0;
  std::string FilePath;
  std::string ThumbnailPath;
  std::string FileName;
  std::string ModifyTime;
  std::string FileMD5;
};

// A second read of a catalogued file's metadata, mending what its first
// import could not know: the date changes only while the row still holds
// `DatedBy` (a date set by a client meanwhile stays), the place only while
// the row's is 0, 0. Nothing else of the row is touched.
struct MediaFileMend {
  int64_t FileId = 0;
  std::string DatedBy;     // the CreateTime the row must still hold
  std::string CreateTime;  // the new one; empty: the date is left as it is
  bool SetPlace = false;   // fill the place with the values below
  int64_t IsInvalid = 0;
  int64_t Lat = 0;
  int64_t Long = 0;
};

// What MendFileInfo changed.
struct MediaFileMended {
  bool DateMended = false;
  bool PlaceAdded = false;
};

// One media file with its detail and type attributes. FilePath and
// ThumbnailPath are full paths: the root path's folders followed by the
// stored relative paths.
struct FileInfo {
  int64_t FileId = 0;
  int64_t FileTypeId = 0;
  datalayer::FileAttr FileAttr{};
  datalayer::ThumbKind FileType{};
  int64_t FileDetailId = 0;
  int64_t FileLabelId = 0;
  int64_t RootPathId = 0;
  int64_t FileLabelCount = 0;
  std::string FileName;
  datalayer::FileSource FileSource{};
  std::string ImportTime;
  std::string CreateTime;
  std::string ModifyTime;
  int64_t FileState = 0;
  int64_t FileSize = 0;
  std::string FileMD5;
  std::string FilePath;
  int64_t IsInvalid = 0;
  int64_t Lat = 0;
  int64_t Long = 0;
  int64_t CrtlLevel = 0;
  std::string ThumbnailPath;
  std::string Title;
  std::string Sketch;
  std::string FileDetail;
};

// One row of the file-type table. FileCount is no column and stays 0.
struct FileType {
  int64_t FileTypeId = 0;
  datalayer::FileAttr FileAttr{};
  datalayer::ThumbKind FileType{};
  int64_t FileCount = 0;
  int64_t FileThumb = 0;
  int64_t FileChangeType = 0;
  std::string ChangedExtName;
  std::string FileTypeName;
  std::string FileExName;
  std::string FileTypeDetail;
};

// A label: the 14 stored columns, then five values the label listing computes.
struct FileLabel {
  int64_t FileLabelId = 0;
  int64_t FFileLabel = 0;
  int64_t LabelLevel = 0;
  int64_t CreateMode = 0;
  std::string CreateTime;
  std::string ModifyTime;
  int64_t LabelAttr = 0;
  int64_t LabelType = 0;
  int64_t IsCanDel = 0;
  std::string SmallIcon;
  std::string LargeIcon;
  std::string LabelName;
  std::string LabelUUID;
  std::string LabelDetail;
  int64_t LabelCount = 0;
  int64_t FileCount = 0;
  int64_t FirstFileId = 0;
  std::string BeginDate;
  std::string EndDate;
};

// A label row as InsertFileLableInfo stores it, under the id the caller
// chose; the row's other columns take the table's defaults.
struct NewLabelRow {
  int64_t FileLabelId = 0;
  int64_t FFileLabel = 0;
  int64_t LabelAttr = 0;
  int64_t LabelType = 0;
  std::string LabelName;
  std::string LabelDetail;
};

// Title, sketch and description of a file (FileId first, unlike the table).
struct FileDetail {
  int64_t FileId = 0;
  int64_t FileDetailId = 0;
  std::string CreateTime;
  std::string ModifyTime;
  std::string Title;
  std::string Sketch;
  std::string FileDetail;
};

// A registered root folder with its thumbnail root.
struct RootPath {
  int64_t FileLoadPathId = 0;
  std::string ImportTime;
  int64_t FileRPID = 0;
  std::string RFilePath;
  std::string RThumbnailPath;
  std::string FilePath;
  std::string ThumbnailPath;
};

// A paired device's stored login.
struct LocalAuthInfo {
  int64_t Id = 0;
  std::string ClientName;
  std::string ClientUUID;
  std::string AuthCode;
  std::string LoginTime;
};

// A device's login as UpdateLoginInfo stores it: LoginTime as
// "YYYY-MM-DD hh:mm:ss", Lat and Long in millionths of a degree (0 for none).
struct DeviceLogin {
  std::string ClientName;
  std::string ClientUUID;
  std::string AuthCode;
  std::string LoginTime;
  int64_t Lat = 0;
  int64_t Long = 0;
};

// A device's upload mark: its one LastUploadFileTimestamp row. The texts are
// the device link's own, stored and returned unchanged.
struct UploadMark {
  int64_t FileLableId = 0;
  std::string ClientUUID;
  std::string AlbumName;
  std::string LastFileTimestamp;
  std::string UploadTimestamp;
};

// What GetFileType answers for a file name.
struct FileTypeMatch {
  int64_t FileTypeId = 0;
  datalayer::FileAttr FileAttr = datalayer::FileAttr::kUnknown;
  datalayer::ThumbKind FileType = FromInt<datalayer::ThumbKind>(100);
  int64_t FileThumb = 0;
  int64_t FileChangeType = 0;
  std::string ChangedExtName;
};

// Label-id ranges and codes shared by the catalogue and its callers.
inline constexpr int64_t kRootLabelId = 0;
inline constexpr int64_t kUserLabelEnd = 100000000;  // user labels are 1 .. kUserLabelEnd-1
inline constexpr int64_t kUnlabelledParentId = 100000000;
inline constexpr int64_t kDeviceParentId = 200000000;
inline constexpr int64_t kFirstDeviceLabelId = 200000001;
inline constexpr int64_t kDeviceLabelEnd = 200010000;  // device labels end below this
inline constexpr int64_t kFirstDeviceMonthId = 200010000;
inline constexpr int64_t kRecycleBinId = 200100000;
inline constexpr int64_t kLabelTypeDevice = 16;
inline constexpr int64_t kLabelTypeMonth = 32;
inline constexpr int64_t kFileStateRecycled = 2;

// What one page of the date-ordered listing asks for. Files come newest
// first: by CreateTime, then by FileId, both descending.
struct FilePageQuery {
  bool recycled = false;          // the recycle bin's files instead of the others
  std::vector<int64_t> labelIds;  // only files linked (by file id) to every one of these
  bool anyLabel = false;          // ... or to at least one of them
  std::string from;               // "YYYY-MM-DD": CreateTime on that day or later; empty for no bound
  std::string to;                 // "YYYY-MM-DD": CreateTime on that day or earlier; empty for no bound
  std::string text;               // words the file's name, title, sketch or note hold; empty for all
  // The position after which the page starts: the last file of the previous
  // page. Unset for the first page.
  bool hasCursor = false;
  std::string cursorTime;
  int64_t cursorId = 0;
  int limit = 100;
};

// One file of a listing page: what a grid cell and its viewer link need.
struct FileCard {
  int64_t FileId = 0;
  int64_t FileDetailId = 0;  // the file's first detail
  std::string FileName;
  std::string CreateTime;
  int64_t FileSize = 0;
  std::string FileMD5;
  int64_t FileState = 0;
  datalayer::FileAttr FileAttr{};
  datalayer::ThumbKind FileType{};
  bool HasThumbnail = false;
  std::string ThumbnailPath;  // full path (joined to the root path's thumbnail folder); empty when none
};

// The number of files of one month ("YYYY-MM") of CreateTime.
struct MonthCount {
  std::string Month;
  int64_t Count = 0;
};

// Files per month and per label, read together (VelmoraDB::GetFileTally).
struct FileTally {
  std::vector<MonthCount> Months;         // newest first, recycled files left out
  std::map<int64_t, int64_t> LabelFiles;  // label id -> its files, as GetLabelFileCounts (no unlabelled row)
};

// One condition of a file set: files linked to a label, files of a month
// ("YYYY-MM" of CreateTime), or both at once (a generated month label: the
// month's files of that label). The fixed rows' ids select as their rows
// count: 0 every file, kUnlabelledParentId files without a label link,
// kDeviceParentId files of any device label, kRecycleBinId recycled files.
struct FileTerm {
  int64_t labelId = -1;  // -1: no label
  std::string month;     // empty: no month
};

// Which files a set holds by their recycle state.
enum class RecycledFiles { kLeaveOut, kOnly, kInclude };
// The order of a file set.
enum class FileOrder { kNewest, kOldest, kId, kName, kSize };

// A set of files: those meeting every term (any one of them with `any`),
// within the date bounds, by recycle state, in `order`, at most `limit`
// (0: all).
struct FileSetQuery {
  std::vector<FileTerm> terms;
  bool any = false;
  std::string from;  // "YYYY-MM-DD", inclusive; empty for no bound
  std::string to;    // "YYYY-MM-DD", inclusive; empty for no bound
  std::string text;  // words the file's name, title, sketch or note hold; empty for all
  RecycledFiles recycled = RecycledFiles::kLeaveOut;
  FileOrder order = FileOrder::kNewest;
  int64_t limit = 0;
};

// The catalogue's files by kind (recycled files left out), the recycled ones,
// and the bytes of all of them.
struct KindCounts {
  int64_t Photos = 0;
  int64_t Videos = 0;
  int64_t Audio = 0;
  int64_t Unknown = 0;
  int64_t Recycled = 0;
  int64_t Bytes = 0;
};

// A paired device as the pairing view lists it; the auth code stays in the
// catalogue.
struct PairedDevice {
  int64_t Id = 0;
  std::string ClientName;
  std::string ClientUUID;
  std::string LoginTime;
};

}  // namespace datalayer
