// ToolInput: how a thumbnail tool is told which file to read.
//
// The converter and the video tool read much in a name besides the name:
// file patterns ("*?[]{}"), "@" lists, "coder:" prefixes, "[frame]"
// suffixes, "%" frame numbers, "~", and names that are not UTF-8 may not be
// read at all. So no name ever reaches them: the file is opened here and
// handed to the tool as its descriptor kPassedFd, and the tool is given
// "/dev/fd/<kPassedFd>", which it opens as a plain path. The tool then reads
// the very file that was opened (for an import: the file whose digest was
// taken), whatever lies at its path by then. It finds the format from the
// content, as it does for every name without a prefix, so a PNG named ".jpg"
// still works. A library inside this process is given "/proc/self/fd/<fd>".
//
// A file that cannot be opened becomes the empty input /dev/null: the tool
// still runs (so that a tool that cannot start is still told as an error)
// and fails on it, leaving no thumbnail. Not copyable; owns what it opened.
#pragma once

#include <string>

#include "platform/fs/File.h"

namespace localfile {

class ToolInput {
 public:
  // The caller's open file `fd`, which stays open while the tool runs;
  // `path` names it in messages.
  static ToolInput Of(int fd, const std::string& path);
  // Opens the file at `path` (a link in its place is refused); `quiet`
  // logs a failure at the debug level only, else as a warning.
  static ToolInput Open(const std::string& path, bool quiet = false);

  ToolInput(ToolInput&&) = default;
  ToolInput& operator=(ToolInput&&) = default;
  ToolInput(const ToolInput&) = delete;
  ToolInput& operator=(const ToolInput&) = delete;

  // The descriptor to pass to the tool (ProgramOptions::pass_fds).
  int fd() const { return fd_; }
  // What the tool is given in the input's place.
  static std::string Arg();
  // The same file for a library of this process.
  std::string InProcessPath() const;
  const std::string& path() const { return path_; }

 private:
  ToolInput() = default;
  platform::fs::File owned_;
  int fd_ = -1;
  std::string path_;
};

}  // namespace localfile
