/*
 * Appends formatted records to one descriptor and swaps that descriptor when a limit is reached.
 * Open and WriteRecord share Rotate, which ends the current file if there is one, moves it aside
 * when rotation is on, opens the path again and resets the counts and day that WriteRecord
 * compares. Errors of the first opening reach the caller of Open; later ones go to Fail, whose
 * flag stops further writing. Nothing here takes a lock, so calls on one writer must not overlap.
 */
#include "platform/log/FileLogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/fs/FileSystem.h"

namespace vlog {

namespace {

const char* const kXmlHeader = "<log created=\"%D %T\">";
const char* const kXmlRecord =
    "\t<record level=\"%L\">\n"
    "\t\t<timestamp>%D %T</timestamp>\n"
    "\t\t<source>%S</source>\n"
    "\t\t<message>%M</message>\n"
    "\t</record>";
// Doubles as the pattern StartOrContinueXml looks for at the end of an existing file, so both uses
// must format it identically.
const char* const kXmlTrailer = "</log>";

// Local time, so a daily log turns over with the first record after local midnight.
int DayOfMonth(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm.tm_mday;
}

LogRecord Marker() {
  LogRecord rec;
  rec.created = std::chrono::system_clock::now();
  return rec;
}

// lstat does not follow links, so a dangling symbolic link still counts as a taken name.
bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::unique_ptr<FileLogWriter> FileLogWriter::Open(const FileLogOptions& options, std::string* error) {
  std::unique_ptr<FileLogWriter> w(new FileLogWriter(options));
  if (Error err = w->Rotate()) {
    *error = "FileLogWriter(" + DoubleQuoted(options.path) + "): " + err.message() + "\n";
    return nullptr;
  }
  return w;
}

// Writes no closing tag; that is left to Close, which sets fd_ to -1 so that nothing is closed
// twice.
FileLogWriter::~FileLogWriter() {
  if (fd_ >= 0) ::close(fd_);
}

// A write may take only part of the text, so the loop resumes at `done`. After an error the file
// may hold the first part.
Error FileLogWriter::WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errorf("write %s: %s", options_.path.c_str(), std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return Error();
}

Error FileLogWriter::Rotate() {
  if (fd_ >= 0) {
    if (options_.xml) {
      if (Error err = WriteAll(FormatLogRecord(kXmlTrailer, Marker()))) return err;
    }
    ::close(fd_);
    // Cleared at once, so that a failure below leaves no stale descriptor for Close or the
    // destructor.
    fd_ = -1;
  }
  if (options_.rotate && PathExists(options_.path)) {
    bool moved = false;
    // With "app.log.001" and "app.log.002" taken, "app.log" becomes "app.log.003".
    for (int num = 1; num <= 999 && !moved; ++num) {
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".%03d", num);
      std::string target = options_.path + suffix;
      if (PathExists(target)) continue;
      Error err = platform::fs::RenameNoReplace(options_.path, target);
      if (!err) {
        moved = true;
      } else if (!PathExists(target)) {
        return Errorf("Rotate: %s", err.message().c_str());
      }
      // Otherwise the number was taken meanwhile: try the next one.
    }
    if (!moved) return Errorf("Rotate: Cannot find free log number to rename %s", options_.path.c_str());
  }
  // An xml log is also read back: its end decides how writing goes on.
  int flags = (options_.xml ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = ::open(options_.path.c_str(), flags, 0644);
  if (fd < 0) return Errorf("open %s: %s", options_.path.c_str(), std::strerror(errno));
  fd_ = fd;
  LogRecord now = Marker();
  if (options_.xml) {
    if (Error err = StartOrContinueXml(now)) return err;
  }
  open_day_ = DayOfMonth(now.created);
  // Counts start at zero even when the file already has content, and the xml header is not
  // counted.
  lines_ = 0;
  bytes_ = 0;
  return Error();
}

Error FileLogWriter::StartOrContinueXml(const LogRecord& now) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return Errorf("stat %s: %s", options_.path.c_str(), std::strerror(errno));
  if (st.st_size == 0) return WriteAll(FormatLogRecord(kXmlHeader, now));
  // The file holds a log already (appended to, or reopened at a limit): its
  // records go on inside the same "log" element, so the file keeps one root.
  // A log closed earlier loses its closing tag, which Close writes again; one
  // whose writer never closed it (the process was killed) is simply extended.
  const std::string trailer = FormatLogRecord(kXmlTrailer, now);
  // Negative when the file is shorter than the trailer, which therefore cannot be there.
  const off_t at = st.st_size - static_cast<off_t>(trailer.size());
  if (at < 0) return Error();
  std::string tail(trailer.size(), '\0');
  if (pread(fd_, tail.data(), tail.size(), at) != static_cast<ssize_t>(tail.size()) || tail != trailer) {
    return Error();
  }
  // The descriptor is in append mode, so the next write lands at the shortened end.
  if (ftruncate(fd_, at) != 0) return Errorf("truncate %s: %s", options_.path.c_str(), std::strerror(errno));
  return at == 0 ? WriteAll(FormatLogRecord(kXmlHeader, now)) : Error();
}

void FileLogWriter::Fail(const Error& err) {
  failed_ = true;
  std::string text = "FileLogWriter(" + DoubleQuoted(options_.path) + "): " + err.message() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void FileLogWriter::WriteRecord(const LogRecord& rec) {
  if (failed_) return;
  // Tested before writing: with max_size 1000 and 990 bytes written, a 50-byte record still goes
  // in, and the next record triggers Rotate.
  bool limit = (options_.max_lines > 0 && lines_ >= options_.max_lines) ||
               (options_.max_size > 0 && bytes_ >= options_.max_size) ||
               (options_.daily && DayOfMonth(std::chrono::system_clock::now()) != open_day_);
  if (limit) {
    if (Error err = Rotate()) {
      Fail(err);
      return;
    }
  }
  std::string text = options_.xml ? FormatLogRecord(kXmlRecord, rec, true) : FormatLogRecord(options_.format, rec);
  if (Error err = WriteAll(text)) {
    Fail(err);
    return;
  }
  lines_ += 1;
  bytes_ += static_cast<int64_t>(text.size());
}

// A second call does nothing. After a failure the file is closed without its closing tag.
void FileLogWriter::Close() {
  if (fd_ < 0) return;
  if (options_.xml && !failed_) {
    if (Error err = WriteAll(FormatLogRecord(kXmlTrailer, Marker()))) Fail(err);
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vlog
