// FileLogWriter: records appended to a log file, as formatted text ("file")
// or as XML "record" elements inside a "log" element ("xml").
//
// The writer opens its file on creation (rotating an existing one first when
// rotation is on) and checks its limits before each record: lines or records
// written, bytes written since opening, and a change of the day of the
// month. A reached limit moves the file to the first free "<name>.NNN"
// (001-999) when rotation is on, else reopens the same file; the counts then
// restart. After a later write or rotation failure the writer reports it on
// the error output once and drops every further record.
//
// An xml file keeps one "log" element: a file that already holds records
// (rotation off, or a reopening at a limit) is continued inside its element,
// and Close writes the closing tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/log/LogFormat.h"
#include "platform/log/LogWriter.h"

namespace vlog {

struct FileLogOptions {
  std::string path;                     // the log file, as opened
  bool xml = false;                     // XML records instead of `format`
  std::string format = kDefaultFormat;  // text records only
  bool rotate = false;
  int64_t max_size = 0;   // bytes since opening; 0 = no limit
  int64_t max_lines = 0;  // records since opening; 0 = no limit
  bool daily = false;
};

class FileLogWriter : public LogWriter {
 public:
  // Opens the file. On failure returns null and sets `error` to the message
  // for the error output: "FileLogWriter(\"path\"): reason\n".
  static std::unique_ptr<FileLogWriter> Open(const FileLogOptions& options, std::string* error);
  ~FileLogWriter() override;

  void WriteRecord(const LogRecord& rec) override;
  // Writes the closing tag of an XML file and closes the file.
  void Close() override;

 private:
  explicit FileLogWriter(const FileLogOptions& options) : options_(options) {}

  Error Rotate();
  // Starts a new xml file with the opening tag, or continues the one there.
  Error StartOrContinueXml(const LogRecord& now);
  Error WriteAll(const std::string& text);
  void Fail(const Error& err);

  FileLogOptions options_;
  int fd_ = -1;
  bool failed_ = false;  // a later failure was reported; records are dropped
  int64_t lines_ = 0;    // records written since opening
  int64_t bytes_ = 0;    // record bytes written since opening
  int open_day_ = 0;     // day of the month at opening
};

}  // namespace vlog
