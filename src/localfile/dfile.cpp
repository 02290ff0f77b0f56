/*
 * Collects files grouped by digest and writes them out as one JSON text. UpdateFileItem finds or
 * opens a group through a hash table, slots_, that holds positions in Files rather than the groups
 * themselves, so the groups stay in the order they were opened. The table is built on the first
 * update and again whenever it would pass half full or its count differs from Files. EncodeJSON
 * walks the fields through the Append helpers, which add to one string, and
 * WriteDuplicateFileReport puts that string on disk.
 */
#include "localfile/dfile.h"

#include <cinttypes>
#include <cstdio>

#include "platform/base/Utf8.h"
#include "platform/fs/FileSystem.h"

namespace localfile {

namespace {

// Returns an unsigned value so that a byte above 0x7f enters FoldedHash as 128 to 255; a signed
// char would be sign-extended and flip the upper bits of the hash. Bytes outside a to z pass
// unchanged.
unsigned char UpperAscii(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

void AppendString(std::string* out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            *out += "\\u00";
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 0xF]);
          } else {
            out->push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = platform::DecodeUtf8(s, i, &cp);
    if (n == 0) {
      *out += "\\ufffd";
      // Steps over one byte only, so a valid character right after a bad byte is still decoded.
      ++i;
      continue;
    }
    // The line and paragraph separators are legal in JSON, but older JavaScript takes them for
    // line ends inside a string literal.
    if (cp == 0x2028 || cp == 0x2029) {
      *out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out->append(s, i, n);
    }
    i += n;
  }
  out->push_back('"');
}

// The longest int64_t takes 20 characters with its sign, so 32 bytes always hold the text and its
// terminator.
void AppendInt(std::string* out, int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  *out += buf;
}

// The key is written without escaping, so it must be plain text. `first` drops the comma that
// otherwise parts the key from the member before it.
void AppendKey(std::string* out, const char* key, bool first = false) {
  if (!first) out->push_back(',');
  out->push_back('"');
  *out += key;
  *out += "\":";
}

void AppendItem(std::string* out, const fileItem& f) {
  out->push_back('{');
  AppendKey(out, "name", true);
  AppendString(out, f.Name);
  AppendKey(out, "type");
  AppendInt(out, datalayer::ToInt(f.Type));
  AppendKey(out, "path");
  AppendString(out, f.Path);
  AppendKey(out, "reserve");
  AppendString(out, f.Reserve);
  out->push_back('}');
}

void AppendItems(std::string* out, const std::vector<fileItem>& items) {
  out->push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out->push_back(',');
    AppendItem(out, items[i]);
  }
  out->push_back(']');
}

// Folds each byte as EqualFolded does: digests that compare equal must also hash alike, or slotOf
// would miss the group.
uint64_t FoldedHash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : s) h = (h ^ UpperAscii(c)) * 1099511628211ull;
  return h;
}

bool EqualFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

constexpr uint64_t kPositionBits = 0xffffffffu;

}  // namespace

// The slot that holds `md5`'s group, or the empty slot where it would go.
size_t duplicateFile::slotOf(const std::string& md5, uint64_t hash) const {
  // The table's size is a power of two, so the mask wraps the index. The search ends because the
  // table is at most half full and an empty slot always turns up. The upper hash halves are
  // compared first, which spares most string comparisons; equal halves still need EqualFolded,
  // since different digests can share them.
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) return i;
    if ((slot >> 32) == (hash >> 32) && EqualFolded(Files[(slot & kPositionBits) - 1].FileMd5, md5)) return i;
  }
}

void duplicateFile::reindex() {
  // Doubles from 64 until one more group would still leave the table at most half full: 31 groups
  // need 2 * 32 = 64 slots and fit, 32 groups need 66 and get 128.
  size_t size = 64;
  while (size < 2 * (Files.size() + 1)) size *= 2;
  slots_.assign(size, 0);
  for (size_t p = 0; p < Files.size(); ++p) {
    const uint64_t hash = FoldedHash(Files[p].FileMd5);
    // Storing the position plus one keeps a used slot from ever being 0, the mark of an empty one,
    // even for the first group.
    slots_[slotOf(Files[p].FileMd5, hash)] = (hash & ~kPositionBits) | (p + 1);
  }
  indexed_ = Files.size();
}

void duplicateFile::UpdateFileItem(const std::string& md5, const fileItem& item) {
  // Must come before slotOf, which needs a table with a free slot. A new report has no slots, so
  // its first call builds them.
  if (indexed_ != Files.size() || 2 * (indexed_ + 1) > slots_.size()) reindex();
  const uint64_t hash = FoldedHash(md5);
  const size_t i = slotOf(md5, hash);
  if (slots_[i] == 0) {
    // A new group keeps the digest as first given.
    Files.push_back(duplicateFileItem{md5, {item}});
    // Files has already grown, so its size is the new group's position plus one.
    slots_[i] = (hash & ~kPositionBits) | Files.size();
    ++indexed_;
    return;
  }
  duplicateFileItem& group = Files[(slots_[i] & kPositionBits) - 1];
  // A scan in order, so the cost of a call does grow with the number of copies in the one group.
  for (auto& f : group.FileList) {
    if (f.Name == item.Name && f.Path == item.Path) {
      f.Reserve = item.Reserve;
      return;
    }
  }
  group.FileList.push_back(item);
}

void duplicateFile::AddUnknownFileItem(const fileItem& item) {
  if (!UnknownFiles) UnknownFiles.emplace();
  UnknownFiles->push_back(item);
}

std::string duplicateFile::EncodeJSON() const {
  std::string out;
  // Only a first guess at the length; the string grows when the names and paths need more.
  out.reserve(512 + 256 * Files.size());
  out.push_back('{');
  AppendKey(&out, "name", true);
  AppendString(&out, Name);
  AppendKey(&out, "detail");
  AppendString(&out, Detail);
  AppendKey(&out, "ver");
  AppendString(&out, Ver);
  AppendKey(&out, "srcpath");
  AppendString(&out, SrcRootPath);
  AppendKey(&out, "startreason");
  AppendString(&out, StartReason);
  AppendKey(&out, "begintime");
  AppendString(&out, BeginTime);
  AppendKey(&out, "endtime");
  AppendString(&out, EndTime);
  AppendKey(&out, "totalmediafiles");
  AppendInt(&out, TotalMediaFiles);
  AppendKey(&out, "totalimagefiles");
  AppendInt(&out, TotalImageFiles);
  AppendKey(&out, "totalvideofiles");
  AppendInt(&out, TotalVideoFiles);
  AppendKey(&out, "totalaudiofiles");
  AppendInt(&out, TotalAudioFiles);
  AppendKey(&out, "totalunknownfiles");
  AppendInt(&out, TotalUnknownFiles);
  AppendKey(&out, "files");
  out.push_back('[');
  for (size_t i = 0; i < Files.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    AppendKey(&out, "filemd5", true);
    AppendString(&out, Files[i].FileMd5);
    AppendKey(&out, "filelist");
    AppendItems(&out, Files[i].FileList);
    out.push_back('}');
  }
  out.push_back(']');
  AppendKey(&out, "unknownfiles");
  if (UnknownFiles) {
    AppendItems(&out, *UnknownFiles);
  } else {
    out += "null";
  }
  out.push_back('}');
  return out;
}

Error WriteDuplicateFileReport(const std::string& appCurPath, const duplicateFile& report) {
  const std::string folder = appCurPath + "/dfile/";
  (void)platform::fs::MakeDirs(appCurPath + "/dfile");  // a failure shows as the write's
  // The whole text is encoded in memory before the file call starts.
  return platform::fs::ReplaceFileContents(folder + "dfile.json", report.EncodeJSON(), 0644);
}

}  // namespace localfile
