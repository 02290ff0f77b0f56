// The rules the upload routes share: path components taken from phones,
// the thumbnail kind and file type of a name, phone dates, the folders and
// paths of an uploaded file, free names beside a taken one, and the checks
// on a chunk before anything is written.
//
// Pure functions of their arguments (the dates read the local time zone);
// safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace restapi {

// The longest file or folder name, in bytes.
inline constexpr size_t kMaxNameBytes = 255;
// The folder of a device folder that holds its partial files.
inline constexpr char kPartialFolderName[] = ".partial";

// Refuses a text that cannot stay one path component: one holding "/", "\",
// ":", NUL or another control character, or one that is "." or "..". The
// empty text passes (a device may have no name).
Error CheckPathComponent(std::string_view text, const char* what);

// The device's folder name, "<name>(<identifier>)", once both parts pass
// CheckPathComponent and the whole fits kMaxNameBytes.
Error CheckDeviceFolder(const std::string& deviceName, const std::string& deviceUUID);
// An announced file name: not empty, one path component, within kMaxNameBytes.
Error CheckFileName(const std::string& name);
// An announced digest (already upper-cased): exactly 32 hexadecimal digits.
Error CheckMd5Text(const std::string& md5);

// The text upper-cased (ASCII letters only).
std::string UpperAscii(std::string text);
// True when the two texts are equal ignoring ASCII case.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// The thumbnail kind of an uploaded file: a video for names ending (ignoring
// case) in ".mov" or ".mp4", else an image.
datalayer::ThumbKind UploadThumbKind(const std::string& name);
// The catalogue file types of uploads: JPEG, and the HEIF row of HEIC photos.
inline constexpr int64_t kUploadJpegTypeId = 2;
inline constexpr int64_t kUploadHeifTypeId = 10;
// The catalogue file type: 113 for ".mp4", 107 for ".mov", kUploadHeifTypeId
// for ".heic" (a phone's HEIC is no JPEG), else 2 (".jpg" and everything
// else), ignoring case.
int64_t UploadFileTypeId(const std::string& name);

// A phone date (decimal milliseconds since 1970 UTC, as text) as a number:
// 0 when the text is not a decimal integer within 64 bits, or when its local
// time falls outside the years 1 to 9999.
int64_t PhoneDateMillis(const std::string& text);
// The phone date's whole seconds in local time as "YYYY-MM-DD hh:mm:ss".
std::string PhoneDateTimeText(const std::string& text);
// Its local year and month (1 to 12).
void PhoneYearMonth(const std::string& text, int* year, int* month);

// True when `path` lies below the folder `folder`: it begins with it (exact
// bytes) on a component boundary, so "/srv/thumbs2/a" is not below
// "/srv/thumbs" while "/srv/thumbs/a" is, as below "/srv/thumbs/".
bool PathLiesBelow(std::string_view path, std::string_view folder);
// `path` without `prefix` when it begins with it (exact bytes), else whole.
std::string WithoutLeadingPrefix(const std::string& path, const std::string& prefix);
// True when the text ends with "/" or "\".
bool EndsWithSeparator(const std::string& text);

// The folders and paths of one announced file. Folders end with the
// separator.
struct UploadPaths {
  std::string deviceFolder;  // upload folder, "<name>(<identifier>)/"
  std::string monthFolder;   // device folder, "YYYY-MM/" of the add date
  std::string targetPath;    // month folder + file name
  std::string relativePath;  // target path below the upload folder, starting with "/"
  std::string thumbRoot;     // thumbnail root with a trailing separator
  std::string thumbPath;     // thumbnail root, "<device folder name>/YYYY-MM/<MD5>.png"
  std::string partialPath;   // device folder, ".partial/<MD5>": where the chunks go
};

// Forms the paths from the two folder settings and the announcement. The
// components must have passed the checks above.
UploadPaths FormUploadPaths(const std::string& uploadPath, const std::string& thumbRootPath,
                            const std::string& deviceName, const std::string& deviceUUID,
                            const std::string& fileName, const std::string& md5,
                            const std::string& addDate);

// The thumbnail path of the file at `targetPath` below the upload folder
// `uploadPath`: the thumbnail root, then the file's folders below the upload
// folder, then "<MD5>.png" (as FormUploadPaths forms it).
std::string UploadThumbPath(const std::string& uploadPath, const std::string& thumbRootPath,
                            const std::string& targetPath, const std::string& md5);

// The folder part of a path (up to its last "/"), and the name after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// The n-th free name for `name` (n from 2): "<stem>(n)<ext>", the extension
// being the part from the last "." that is not the first character. The stem
// is shortened (never inside a UTF-8 sequence) so the result fits
// kMaxNameBytes.
std::string NumberedName(const std::string& name, int n);

// What a chunk of "/file" may do, judged from the upload's counts before
// anything is decoded or written.
enum class ChunkVerdict {
  kBadLength,  // FDataLen below 1
  kStale,      // FOffset is not the number of bytes received: nothing is written
  kPastSize,   // at the right offset, FOffset + FDataLen beyond the size or not representable
  kWrite,      // decode and write at the end of what was received
};
// In this order: the length, then the offset, then the size.
ChunkVerdict JudgeChunk(int64_t size, int64_t received, int64_t offset, int64_t dataLen);

}  // namespace restapi
