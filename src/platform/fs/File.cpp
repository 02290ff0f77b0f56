/*
 * Keeps one descriptor together with the path used in its messages, and does all reading and
 * writing at explicit offsets, so no file position matters between calls. The open functions reset
 * the output object first and fill it only after their checks, so a failed open leaves an object
 * that is not open. Moves and Close put -1 in the descriptor, which keeps the destructor from
 * closing the same number twice. Making a new file durable takes two steps: Sync for its content
 * and SyncFolder for its name.
 */
#include "platform/fs/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/log/Quote.h"

namespace platform::fs {

namespace {

// Paths in error texts are quoted: the texts end up in log lines, and a
// file name may hold any byte.
Error SysError(const char* op, const std::string& path, int err) {
  return SystemError(std::string(op) + " " + vlog::Quote(path) + ": " + std::strerror(err), err);
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Error File::OpenForUpdate(const std::string& path, File* out) {
  *out = File();
  // O_NONBLOCK: a FIFO placed at the path must not hold the open; O_NOFOLLOW:
  // a link placed there must not send the writes elsewhere.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return SysError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return SysError("stat", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("open %s: not a regular file", vlog::Quote(path).c_str());
  }
  int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // no effect on regular files either way
  out->fd_ = fd;
  out->path_ = path;
  return Error();
}

Error File::OpenForReading(const std::string& path, File* out) {
  *out = File();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return SysError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("open %s: not a regular file", vlog::Quote(path).c_str());
  }
  out->fd_ = fd;
  out->path_ = path;
  return Error();
}

Error File::Adopt(int fd, const std::string& path, File* out) {
  *out = File();
  if (fd < 0) return Errorf("open %s: no descriptor", vlog::Quote(path).c_str());
  out->fd_ = fd;
  out->path_ = path;
  return Error();
}

Error File::ReadAt(uint64_t offset, char* data, size_t size, size_t* got) const {
  return ReadAtDescriptor(fd_, path_, offset, data, size, got);
}

Error ReadAtDescriptor(int fd, const std::string& path, uint64_t offset, char* data, size_t size, size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    // One successful read ends the loop even if it is short, so a caller that needs more must call
    // again at a later offset until `*got` is 0.
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return Error();
    }
    if (errno != EINTR) return SysError("read", path, errno);
  }
}

Error File::Size(uint64_t* size) const {
  *size = 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return SysError("stat", path_, errno);
  *size = static_cast<uint64_t>(st.st_size);
  return Error();
}

Error File::WriteAt(uint64_t offset, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Continues after a short write: with `size` 10 and 4 bytes written, the next pass writes 6
    // bytes at `offset` + 4.
    ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path_, errno);
    }
    // A zero return sets no errno, and carrying on could loop forever, so it is reported as a full
    // disk.
    if (n == 0) return SysError("write", path_, ENOSPC);
    done += static_cast<size_t>(n);
  }
  return Error();
}

Error File::Truncate(uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return SysError("truncate", path_, errno);
  }
  return Error();
}

Error File::Sync() {
  if (::fsync(fd_) != 0) return SysError("sync", path_, errno);
  return Error();
}

Error File::Close() {
  if (fd_ < 0) return Error();
  // The field is cleared before the result is known: Linux releases the number even when close
  // fails, and closing it again could hit a descriptor opened since.
  int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0) return SysError("close", path_, errno);
  return Error();
}

Error SyncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SysError("open", dir, errno);
  Error err;
  if (::fsync(fd) != 0) err = SysError("sync", dir, errno);
  ::close(fd);
  return err;
}

}  // namespace platform::fs
