#include "localfile/dfile.h"

#include <cinttypes>
#include <cstdio>

#include "platform/base/Utf8.h"
#include "platform/fs/FileSystem.h"

namespace localfile {

namespace {

bool EqualFoldAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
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
      ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      *out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out->append(s, i, n);
    }
    i += n;
  }
  out->push_back('"');
}

void AppendInt(std::string* out, int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  *out += buf;
}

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
  AppendInt(out, f.Type);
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

}  // namespace

void duplicateFile::UpdateFileItem(const std::string& md5, const fileItem& item) {
  for (auto& group : Files) {
    if (!EqualFoldAscii(group.FileMd5, md5)) continue;
    for (auto& f : group.FileList) {
      if (f.Name == item.Name && f.Path == item.Path) {
        f.Reserve = item.Reserve;
        return;
      }
    }
    group.FileList.push_back(item);
    return;
  }
  Files.push_back(duplicateFileItem{md5, {item}});
}

void duplicateFile::AddUnknownFileItem(const fileItem& item) {
  if (!UnknownFiles) UnknownFiles.emplace();
  UnknownFiles->push_back(item);
}

std::string duplicateFile::EncodeJSON() const {
  std::string out;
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
  return platform::fs::ReplaceFileContents(folder + "dfile.json", report.EncodeJSON(), 0644);
}

}  // namespace localfile
