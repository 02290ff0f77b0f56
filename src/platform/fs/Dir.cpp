/*
 * Keeps a folder open by descriptor and lists, examines, opens and removes its entries relative to
 * that descriptor, so the work stays in the same folder even if its path is renamed or replaced
 * meanwhile. The stored path only builds error texts and the paths handed to opened objects.
 * Methods that take an entry name check it with IsPlainName before any system call, and do not
 * follow a link at that name. Failures come back as an Error, with the output object left in its
 * empty state.
 */
#include "platform/fs/Dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/log/Quote.h"

namespace platform::fs {

namespace {

Error SysError(const char* op, const std::string& path, int err) {
  return SystemError(std::string(op) + " " + vlog::Quote(path) + ": " + std::strerror(err), err);
}

// FIFOs, sockets and devices fall under kOther. kLink can come up only because StatAt examines a
// link itself.
EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// A name that stays within its folder: not empty, no "/", not "." or "..".
bool IsPlainName(const std::string& name) {
  // The *at calls rely on this: an absolute name would make them ignore the descriptor, and with
  // "a/b" the no-follow flags would guard only "b", not a link at "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so just one of the two objects closes the descriptor.
Dir::Dir(Dir&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  // Without this test a self-move would close the descriptor the object still needs.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Error Dir::Open(const std::string& path, Dir* out) {
  *out = Dir();
  // A link at `path` is followed here, unlike in OpenBelow; anything but a folder fails through
  // O_DIRECTORY.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SysError("open folder", path, errno);
  out->fd_ = fd;
  out->path_ = path;
  return Error();
}

std::string Dir::PathOf(const std::string& name) const {
  // "/" and "a" give "/a", "/srv" and "a" give "/srv/a", and an empty path gives the bare name.
  if (path_.empty() || path_.back() == '/') return path_ + name;
  return path_ + "/" + name;
}

Error Dir::OpenBelow(const std::string& name, Dir* out) const {
  *out = Dir();
  if (!IsPlainName(name)) return Errorf("open folder %s: not a name", vlog::Quote(PathOf(name)).c_str());
  int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SysError("open folder", PathOf(name), errno);
  out->fd_ = fd;
  out->path_ = PathOf(name);
  return Error();
}

// Names come in the order the file system gives them, unsorted. After a read error the names found
// so far stay in the list.
Error Dir::Names(std::vector<std::string>* names) const {
  names->clear();
  // fdopendir takes the descriptor it is given: list through a copy so that
  // this folder stays open.
  int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return SysError("list folder", path_, errno);
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(copy);
    return SysError("list folder", path_, err);
  }
  ::rewinddir(d);  // the copy shares its position with earlier listings
  Error result;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) result = SysError("list folder", path_, errno);
      break;
    }
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(d);
  return result;
}

Error Dir::StatAt(const std::string& name, EntryStatus* status) const {
  *status = EntryStatus();
  if (!IsPlainName(name)) return Errorf("stat %s: not a name", vlog::Quote(PathOf(name)).c_str());
  struct stat st;
  // For a link, the size and times are its own, not those of its target.
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return SysError("stat", PathOf(name), errno);
  status->kind = KindOf(st.st_mode);
  status->size = static_cast<uint64_t>(st.st_size);
  status->modify_time = st.st_mtim;
  // Device and inode together identify a file; an inode number alone repeats across file systems.
  status->device = st.st_dev;
  status->inode = st.st_ino;
  return Error();
}

Error Dir::OpenFileAt(const std::string& name, File* out) const {
  *out = File();
  if (!IsPlainName(name)) return Errorf("open %s: not a name", vlog::Quote(PathOf(name)).c_str());
  // O_NONBLOCK: a FIFO placed at the name must not hold the open.
  int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SysError("open", PathOf(name), errno);
  struct stat st;
  // The check is made on the open descriptor, so swapping the name after the open cannot change
  // what was checked. A FIFO opened without waiting is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("open %s: not a regular file", vlog::Quote(PathOf(name)).c_str());
  }
  out->fd_ = fd;
  out->path_ = PathOf(name);
  return Error();
}

Error Dir::RemoveAt(const std::string& name) const {
  if (!IsPlainName(name)) return Errorf("remove %s: not a name", vlog::Quote(PathOf(name)).c_str());
  // With flags 0 this removes a file or a link itself, never the link's target; a folder is
  // refused with an error.
  if (::unlinkat(fd_, name.c_str(), 0) != 0) return SysError("remove", PathOf(name), errno);
  return Error();
}

}  // namespace platform::fs
