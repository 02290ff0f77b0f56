/*
 * Holds a tool's input as a descriptor: one borrowed from the caller, with owned_ left unopened,
 * or one opened here, which owned_ keeps for the object's life.
 */
#include "localfile/thumbinput.h"

#include <fcntl.h>

#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/process/Spawn.h"

namespace localfile {

namespace {

constexpr char kEmptyInput[] = "/dev/null";

}  // namespace

ToolInput ToolInput::Of(int fd, const std::string& path) {
  ToolInput in;
  in.fd_ = fd;
  in.path_ = path;
  return in;
}

ToolInput ToolInput::Open(const std::string& path, bool quiet) {
  ToolInput in;
  in.path_ = path;
  Error err = platform::fs::File::OpenForReading(path, &in.owned_);
  if (err) {
    if (quiet) {
      LOG_DEBUGF("%s, the tool reads nothing", err.message().c_str());
    } else {
      LOG_WARNINGF("%s, no thumbnail is made", err.message().c_str());
    }
    // /dev/null is a character device: open it as such.
    int fd = ::open(kEmptyInput, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) (void)platform::fs::File::Adopt(fd, kEmptyInput, &in.owned_);  // a descriptor is given
  }
  // If even /dev/null cannot be opened, fd_ is -1 and InProcessPath falls back to that name.
  in.fd_ = in.owned_.IsOpen() ? in.owned_.fd() : -1;
  return in;
}

// The number is the one the descriptor has in the child, not fd_, so the same text serves every
// input.
std::string ToolInput::Arg() { return "/dev/fd/" + std::to_string(platform::kFirstPassedFd); }

std::string ToolInput::InProcessPath() const {
  return fd_ < 0 ? std::string(kEmptyInput) : "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace localfile
