#include "platform/fs/BelowRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/log/Quote.h"

namespace platform::fs {

namespace {

// struct open_how of openat2(2); <linux/openat2.h> is not always installed.
struct OpenHow {
  uint64_t flags;
  uint64_t mode;
  uint64_t resolve;
};
constexpr uint64_t kResolveNoSymlinks = 0x04;
constexpr uint64_t kResolveBeneath = 0x08;
#ifdef SYS_openat2
constexpr long kOpenat2 = SYS_openat2;
#else
constexpr long kOpenat2 = 437;
#endif

constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

Error OpenError(const std::string& path, int err) {
  if (err == ELOOP) {
    const char* why = "a symbolic link on the way is not followed";
    return Error(ErrorCode::kBadInput, "open " + vlog::Quote(path) + ": " + why, why);
  }
  return SystemError("open " + vlog::Quote(path) + ": " + std::strerror(err), err);
}

// The segments of a path, lexically clean as the directory walk makes its
// paths: no empty or "." segment, ".." taking back the one before it (and
// staying at "/" above it). `rooted` tells whether it began with "/".
std::vector<std::string> Segments(const std::string& path, bool* rooted) {
  *rooted = !path.empty() && path[0] == '/';
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
    } else if (seg != ".." || !*rooted) {
      out.push_back(std::move(seg));
    }
  }
  return out;
}

std::string Clean(const std::string& path) {
  bool rooted = false;
  const std::vector<std::string> segs = Segments(path, &rooted);
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < segs.size(); ++k) {
    if (k > 0) out += '/';
    out += segs[k];
  }
  return out.empty() ? "." : out;
}

// The part of `path` below `root`, both clean; false when it is not below.
bool RelativeBelow(const std::string& root, const std::string& path, std::string* rel) {
  const std::string r = Clean(root);
  const std::string p = Clean(path);
  if (r == "/") {
    if (p.size() < 2 || p[0] != '/') return false;
    *rel = p.substr(1);
  } else {
    if (p.size() <= r.size() + 1 || p.compare(0, r.size(), r) != 0 || p[r.size()] != '/') return false;
    *rel = p.substr(r.size() + 1);
  }
  // A clean path keeps ".." only above a relative start: never below a root.
  return !rel->empty() && rel->compare(0, 2, "..") != 0;
}

// The open file as a File, refused unless it is a regular file.
Error Finish(int fd, const std::string& path, File* out) {
  Fd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Error(ErrorCode::kBadInput, "open " + vlog::Quote(path) + ": not a regular file", "not a regular file");
  }
  return File::Adopt(file.release(), path, out);
}

Error OpenRoot(const std::string& root, const std::string& path, Fd* fd) {
  fd->reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd->get() < 0) {
    const int e = errno;
    return SystemError("open " + vlog::Quote(path) + ": its root " + vlog::Quote(root) + ": " + std::strerror(e), e);
  }
  return Error();
}

Error Stepwise(int rootFd, const std::string& rel, const std::string& path, File* out) {
  Fd dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
  if (dir.get() < 0) return OpenError(path, errno);
  size_t from = 0;
  for (;;) {
    const size_t slash = rel.find('/', from);
    const std::string name = rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (slash == std::string::npos) {
      const int fd = ::openat(dir.get(), name.c_str(), kFileFlags);
      if (fd < 0) return OpenError(path, errno);
      return Finish(fd, path, out);
    }
    const int next = ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int e = errno;
      // A link in a folder's place: O_NOFOLLOW with O_DIRECTORY may tell it
      // as "not a folder".
      struct stat st;
      if (e == ENOTDIR && ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return OpenError(path, ELOOP);
      return OpenError(path, e);
    }
    dir.reset(next);
    from = slash + 1;
  }
}

}  // namespace

Error OpenFileBelow(const std::string& root, const std::string& path, File* out) {
  *out = File();
  std::string rel;
  if (!RelativeBelow(root, path, &rel))
    return Error(ErrorCode::kBadInput, "open " + vlog::Quote(path) + ": not below " + vlog::Quote(root),
                 "not below " + vlog::Quote(root));
  Fd rootFd(-1);
  if (Error err = OpenRoot(root, path, &rootFd)) return err;
  OpenHow how{kFileFlags, 0, kResolveNoSymlinks | kResolveBeneath};
  const long fd = ::syscall(kOpenat2, rootFd.get(), rel.c_str(), &how, sizeof how);
  if (fd >= 0) return Finish(static_cast<int>(fd), path, out);
  const int e = errno;
  // No openat2 (kernels before 5.6, or a filter that refuses it): one
  // component at a time.
  if (e == ENOSYS || e == EPERM || e == E2BIG) return Stepwise(rootFd.get(), rel, path, out);
  return OpenError(path, e);
}

Error OpenFileBelowStepwise(const std::string& root, const std::string& path, File* out) {
  *out = File();
  std::string rel;
  if (!RelativeBelow(root, path, &rel))
    return Error(ErrorCode::kBadInput, "open " + vlog::Quote(path) + ": not below " + vlog::Quote(root),
                 "not below " + vlog::Quote(root));
  Fd rootFd(-1);
  if (Error err = OpenRoot(root, path, &rootFd)) return err;
  return Stepwise(rootFd.get(), rel, path, out);
}

}  // namespace platform::fs
