/*
 * Turns the texts a phone announces into checked path components, dates and the full set of paths
 * for one upload, and judges a chunk by its byte counts. The checks return an Error and change
 * nothing; FormUploadPaths joins its arguments without looking at them again, so the checks have
 * to run first. The date helpers share one conversion to local time, so the month folder and the
 * printed time of a text agree. FormUploadPaths and UploadThumbPath likewise share their helpers,
 * so both reach the same thumbnail path for the same target.
 */
#include "restapi/upload/UploadPaths.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "localfile/loadpaths.h"

namespace restapi {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test comes first because the subtraction below is unsigned and would wrap for a name
// shorter than the suffix.
bool EndsWithFold(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return EqualFoldAscii(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// The local time of a phone date, from its whole seconds; false when the
// system cannot give one or its year lies outside 1 to 9999.
bool LocalTime(int64_t millis, std::tm* out) {
  // Division truncates toward zero, so -1500 ms becomes second -1, not -2.
  const time_t seconds = static_cast<time_t>(millis / 1000);  // the remainder is dropped
  if (localtime_r(&seconds, out) == nullptr) return false;
  // Widened before the addition: tm_year is an int, and a huge date could overflow it.
  const long long year = static_cast<long long>(out->tm_year) + 1900;
  return year >= 1 && year <= 9999;
}

// An unusable text falls back to the epoch in local time, which is 1970-01 in UTC but 1969-12 in
// zones west of it.
std::tm PhoneLocalTime(const std::string& text) {
  std::tm tm{};
  if (!LocalTime(PhoneDateMillis(text), &tm)) {
    tm = std::tm{};
    LocalTime(0, &tm);
  }
  return tm;
}

// The length of the UTF-8 prefix of `s` that fits `max` bytes without
// cutting a sequence.
size_t Utf8Fit(const std::string& s, size_t max) {
  if (s.size() <= max) return s.size();
  // The string is longer than max here, so s[n], the first byte to be cut off, can be read. While
  // it is a continuation byte the cut moves back to its lead byte: "aé" has 3 bytes, and with max
  // 2 the cut lands at 1 and leaves "a".
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The target path below the upload folder, starting with "/".
std::string RelativeUploadPath(const std::string& uploadPath, const std::string& targetPath) {
  std::string relative = WithoutLeadingPrefix(targetPath, uploadPath);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  // An upload folder set as "/srv/up/" takes the slash away with the prefix, while "/srv/up"
  // leaves it; both end up with one leading "/".
  if (relative.empty() || relative[0] != '/') relative.insert(0, "/");
  return relative;
}

std::string ThumbRootOf(const std::string& thumbRootPath) {
  return thumbRootPath + (EndsWithSeparator(thumbRootPath) ? "" : "/");
}

}  // namespace

Error CheckPathComponent(std::string_view text, const char* what) {
  if (text == "." || text == "..") return Errorf("%s is \"%.*s\"", what, static_cast<int>(text.size()), text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that the bytes of UTF-8 names, 0x80 and up, do not compare as negative and get
    // refused as control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '/' || c == '\\' || c == ':') return Errorf("%s holds '%c' at byte %zu", what, c, i);
    if (c < 0x20 || c == 0x7F) return Errorf("%s holds the control character 0x%02X at byte %zu", what, c, i);
  }
  return Error();
}

Error CheckDeviceFolder(const std::string& deviceName, const std::string& deviceUUID) {
  if (Error err = CheckPathComponent(deviceName, "the device name")) return err;
  if (Error err = CheckPathComponent(deviceUUID, "the device identifier")) return err;
  // The 2 counts the parentheses: a 36-byte identifier leaves room for a name of 217 bytes.
  const size_t bytes = deviceName.size() + deviceUUID.size() + 2;
  if (bytes > kMaxNameBytes) return Errorf("the device folder's name has %zu bytes (at most %zu)", bytes, kMaxNameBytes);
  return Error();
}

Error CheckFileName(const std::string& name) {
  if (name.empty()) return Error("the file name is empty");
  if (Error err = CheckPathComponent(name, "the file name")) return err;
  if (name.size() > kMaxNameBytes) return Errorf("the file name has %zu bytes (at most %zu)", name.size(), kMaxNameBytes);
  return Error();
}

Error CheckMd5Text(const std::string& md5) {
  if (md5.size() != 32) return Errorf("the MD5 has %zu characters, not 32", md5.size());
  for (size_t i = 0; i < md5.size(); ++i) {
    const char c = md5[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
      return Errorf("the MD5 holds a character that is not a hexadecimal digit at byte %zu", i);
  }
  return Error();
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

datalayer::ThumbKind UploadThumbKind(const std::string& name) {
  return EndsWithFold(name, ".mov") || EndsWithFold(name, ".mp4") ? datalayer::ThumbKind::kVideo
                                                                   : datalayer::ThumbKind::kImage;
}

int64_t UploadFileTypeId(const std::string& name) {
  if (EndsWithFold(name, ".mp4")) return 113;
  if (EndsWithFold(name, ".mov")) return 107;
  if (EndsWithFold(name, ".heic")) return kUploadHeifTypeId;
  return kUploadJpegTypeId;
}

int64_t PhoneDateMillis(const std::string& text) {
  int64_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, v);
  // from_chars skips no blanks and takes no "+", and stopping before the end is refused too, so "
  // 5", "+5" and "12a" all give 0. Callers can't tell these from a genuine "0".
  if (text.empty() || ec != std::errc() || end != last) return 0;
  std::tm tm{};
  return LocalTime(v, &tm) ? v : 0;
}

std::string PhoneDateTimeText(const std::string& text) {
  const std::tm tm = PhoneLocalTime(text);
  char buf[80];  // 19 characters for the years 1 to 9999
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void PhoneYearMonth(const std::string& text, int* year, int* month) {
  const std::tm tm = PhoneLocalTime(text);
  *year = tm.tm_year + 1900;
  *month = tm.tm_mon + 1;
}

bool PathLiesBelow(std::string_view path, std::string_view folder) {
  // A path equal to the folder is not below it; the same size test keeps path[folder.size()]
  // within the text.
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  return separator(folder.back()) || separator(path[folder.size()]);
}

// Unlike PathLiesBelow, this ignores component boundaries: "/srv/up" taken from "/srv/up2/a"
// leaves "2/a".
std::string WithoutLeadingPrefix(const std::string& path, const std::string& prefix) {
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// With "/srv/up", device "Ann", identifier "U1", "a.jpg" and a date in May 2024, the target is
// "/srv/up/Ann(U1)/2024-05/a.jpg" and the relative path "/Ann(U1)/2024-05/a.jpg".
UploadPaths FormUploadPaths(const std::string& uploadPath, const std::string& thumbRootPath,
                            const std::string& deviceName, const std::string& deviceUUID,
                            const std::string& fileName, const std::string& md5,
                            const std::string& addDate) {
  UploadPaths p;
  const std::string deviceFolderName = deviceName + "(" + deviceUUID + ")";
  p.deviceFolder = uploadPath + (EndsWithSeparator(uploadPath) ? "" : "/") + deviceFolderName + "/";
  int year = 0, month = 0;
  PhoneYearMonth(addDate, &year, &month);
  char ym[32];
  std::snprintf(ym, sizeof ym, "%04d-%02d", year, month);
  p.monthFolder = p.deviceFolder + ym + "/";
  p.targetPath = p.monthFolder + fileName;
  p.relativePath = RelativeUploadPath(uploadPath, p.targetPath);
  p.thumbRoot = ThumbRootOf(thumbRootPath);
  p.thumbPath = localfile::GetThumbFilePathAndName(p.relativePath, p.thumbRoot, md5);
  // Neither file name nor date enters this path, so the same content announced again by the device
  // under another name finds the same partial file.
  p.partialPath = p.deviceFolder + kPartialFolderName + "/" + md5;
  return p;
}

std::string UploadThumbPath(const std::string& uploadPath, const std::string& thumbRootPath,
                            const std::string& targetPath, const std::string& md5) {
  return localfile::GetThumbFilePathAndName(RelativeUploadPath(uploadPath, targetPath), ThumbRootOf(thumbRootPath),
                                            md5);
}

// Keeps the slash, so FolderOf plus NameOf gives the path back; without a slash the folder is
// empty and the name is the whole path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NumberedName(const std::string& name, int n) {
  const std::string suffix = "(" + std::to_string(n) + ")";
  size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".nomedia" becomes ".nomedia(2)", while "a.jpg" becomes
  // "a(2).jpg".
  if (dot == std::string::npos || dot == 0) dot = name.size();
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  // The 1 reserves a byte of stem. With "(2)", an extension of 251 bytes still fits; one of 252 is
  // treated as part of the stem.
  if (ext.size() + suffix.size() + 1 > kMaxNameBytes) {  // no room left for a stem: the extension goes
    stem = name;
    ext.clear();
  }
  // The test above keeps this subtraction from wrapping. A 255-byte name ending in ".jpg" has its
  // stem cut from 251 to at most 248 bytes for "(2)".
  stem.resize(Utf8Fit(stem, kMaxNameBytes - suffix.size() - ext.size()));
  return stem + suffix + ext;
}

// With size 100 and 60 bytes received, 40 bytes at offset 60 are written, 41 are past the size,
// and a repeat of offset 0 is stale whatever its length, provided that is at least 1.
ChunkVerdict JudgeChunk(int64_t size, int64_t received, int64_t offset, int64_t dataLen) {
  if (dataLen < 1) return ChunkVerdict::kBadLength;
  if (offset != received) return ChunkVerdict::kStale;
  int64_t end = 0;
  // The offset and length may be near the 64-bit limit, where a plain signed addition would be
  // undefined; the sum is compared only when it did not overflow.
  if (__builtin_add_overflow(offset, dataLen, &end) || end > size) return ChunkVerdict::kPastSize;
  return ChunkVerdict::kWrite;
}

}  // namespace restapi
