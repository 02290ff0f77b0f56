#include "platform/ini/IniFile.h"

#include "platform/fs/FileSystem.h"
#include "platform/log/Quote.h"

namespace platform::ini {

Error ReadIniFile(const std::string& path, IniDocument* doc) {
  std::string text;
  size_t line_length = 0;  // bytes of the line being read so far
  bool too_long = false;
  Error err = fs::ReadFileChunks(path, [&](const char* data, size_t size) {
    if (too_long) return;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        line_length = 0;
      } else if (++line_length > IniDocument::kMaxLine) {
        // One byte more than the limit, so that a "\r" before the line end is
        // still allowed; Parse makes the exact check.
        too_long = true;
        return;
      }
    }
    text.append(data, size);
  });
  if (err) return err;
  if (too_long) return Errorf("%s: line too long", vlog::Quote(path).c_str());
  IniDocument parsed;
  if (Error perr = IniDocument::Parse(text, &parsed)) return perr;
  *doc = std::move(parsed);
  return Error();
}

Error WriteIniFile(const std::string& path, const IniDocument& doc) {
  if (Error err = doc.CheckWritable()) return err;
  return fs::ReplaceFileContents(path, doc.Serialize(), 0644);
}

Error RemoveWriteLeftovers(const std::string& path, std::vector<std::string>* removed) {
  return fs::RemoveReplaceLeftovers(path, removed);
}

}  // namespace platform::ini
