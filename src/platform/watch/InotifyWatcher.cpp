// FolderWatcher over inotify(7).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "platform/watch/FolderWatcher.h"

namespace platform::watch {

namespace {

// IN_ONLYDIR with IN_DONT_FOLLOW makes the kernel refuse anything but a real folder, a link to a
// folder included. IN_EXCL_UNLINK ends events for entries that were unlinked but are still held
// open.
constexpr uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// A plain prefix test is not enough: "/a/bc" starts with "/a/b" but is no part of it, so the next
// character must be a separator. A folder that ends in a separator, such as "/", already contains
// it.
bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || (!folder.empty() && folder.back() == '/');
}

// Owns the inotify descriptor and an eventfd that serves only to interrupt poll. byWd_ and byPath_
// are two views of the same watches and must change together: events arrive by watch number, while
// callers name folders by path. Neither map is locked, so only the reading thread may touch them;
// Wake uses nothing but the eventfd and can therefore run on another thread.
class InotifyWatcher : public FolderWatcher {
 public:
  InotifyWatcher(int fd, int wake, size_t bound) : fd_(fd), wake_(wake), bound_(bound) {}
  ~InotifyWatcher() override {
    ::close(fd_);
    ::close(wake_);
  }

  AddResult Add(const std::string& folder, Error* err) override {
    // This test comes before the bound, so a folder already watched is kAdded even when the
    // watcher is full.
    if (byPath_.count(folder) != 0) return AddResult::kAdded;
    if (byPath_.size() >= bound_) return AddResult::kFull;
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kMask);
    if (wd < 0) {
      if (errno == ENOSPC) return AddResult::kFull;  // the kernel's own bound
      *err = Errorf("cannot watch \"%s\": %s", folder.c_str(), std::strerror(errno));
      return AddResult::kFailed;
    }
    // The same folder under another name (a bind mount, a moved folder):
    // one watch, known by the newest name.
    auto old = byWd_.find(wd);
    // The kernel returns the number it already gave for the same folder. Dropping the old path
    // keeps one path per number; otherwise Count would count this watch twice.
    if (old != byWd_.end()) byPath_.erase(old->second);
    byWd_[wd] = folder;
    byPath_[folder] = wd;
    return AddResult::kAdded;
  }

  void Remove(const std::string& folder) override {
    // The whole map is scanned because it has no order that would keep a folder's descendants
    // together. Removing "/a/b" also drops "/a/b/c" but leaves "/a/bc".
    for (auto it = byPath_.begin(); it != byPath_.end();) {
      if (IsSameOrBelow(it->first, folder)) {
        (void)::inotify_rm_watch(fd_, it->second);
        byWd_.erase(it->second);
        it = byPath_.erase(it);
      } else {
        ++it;
      }
    }
  }

  size_t Count() const override { return byPath_.size(); }
  size_t Bound() const override { return bound_; }

  Error Read(std::chrono::milliseconds timeout, std::vector<Event>* out) override {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(timeout.count()));
    if (n < 0) {
      if (errno == EINTR) return Error();
      return Errorf("inotify: poll: %s", std::strerror(errno));
    }
    // Reading the eventfd sets its counter back to zero, so several Wake calls before this point
    // end only one Read. A Wake made while nobody waits stays in the counter and ends the next
    // poll.
    if (fds[1].revents & POLLIN) {
      uint64_t v = 0;
      (void)!::read(wake_, &v, sizeof v);
    }
    // A timeout and a bare Wake both end here, with no events and no error.
    if (!(fds[0].revents & POLLIN)) return Error();
    alignas(inotify_event) char buf[64 * 1024];
    // One buffer a call: the caller handles it before reading again.
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) return Error();
      return Errorf("inotify: read: %s", std::strerror(errno));
    }
    // The kernel hands over whole events only, each a fixed header followed by `len` bytes of
    // padded name, so stepping by both sizes lands on the next header.
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      take(*e, out);
    }
    return Error();
  }

  void Wake() override {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

 private:
  void take(const inotify_event& e, std::vector<Event>* out) {
    // Must come before the lookup: an overflow event belongs to no watch and carries the number
    // -1, which byWd_ would not find.
    if (e.mask & IN_Q_OVERFLOW) {
      out->push_back({EventKind::kOverflow, std::string(), false, 0});
      return;
    }
    auto it = byWd_.find(e.wd);
    if (it == byWd_.end()) return;  // a watch removed meanwhile
    const std::string folder = it->second;
    // The kernel sends this after a watch has ended, whether or not the mask asks for it. Here
    // both maps forget the folder, and nothing is reported.
    if (e.mask & IN_IGNORED) {
      byPath_.erase(folder);
      byWd_.erase(it);
      return;
    }
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      // The maps are left alone here; after a deletion or an unmount the kernel's IN_IGNORED
      // follows and clears them.
      out->push_back({EventKind::kFolderGone, folder, true, 0});
      return;
    }
    Event ev;
    ev.path = folder + "/" + (e.len > 0 ? std::string(e.name) : std::string());
    ev.isDir = (e.mask & IN_ISDIR) != 0;
    ev.cookie = e.cookie;
    if (e.mask & IN_MOVED_FROM) {
      ev.kind = EventKind::kMovedFrom;
    } else if (e.mask & IN_MOVED_TO) {
      ev.kind = EventKind::kMovedTo;
    } else if (e.mask & IN_DELETE) {
      ev.kind = EventKind::kDeleted;
    } else {
      ev.kind = EventKind::kChanged;
    }
    out->push_back(std::move(ev));
  }

  const int fd_;
  const int wake_;
  const size_t bound_;
  std::unordered_map<int, std::string> byWd_;
  std::unordered_map<std::string, int> byPath_;
};

}  // namespace

Error MakeInotifyWatcher(size_t bound, std::unique_ptr<FolderWatcher>* out) {
  // Non-blocking, so that a read with nothing queued returns EAGAIN, which Read treats as no
  // events, instead of hanging.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return Errorf("inotify is not available: %s", std::strerror(errno));
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    const int e = errno;
    ::close(fd);
    return Errorf("inotify: eventfd: %s", std::strerror(e));
  }
  *out = std::make_unique<InotifyWatcher>(fd, wake, bound);
  return Error();
}

size_t DefaultWatchBound() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  long long n = 0;
  // Halving 1 would give a bound of 0, so values below 2 take the default as well; 65536 gives
  // 32768.
  if (!(in >> n) || n < 2) return 8192;
  return static_cast<size_t>(n / 2);
}

std::string RemoteFileSystemOf(const std::string& path) {
  struct statfs sf {};
  // A path that cannot be examined gets the same empty answer as a local one.
  if (::statfs(path.c_str(), &sf) != 0) return std::string();
  switch (static_cast<unsigned long>(sf.f_type)) {
    case 0x6969UL:
      return "nfs";
    case 0x517BUL:
      return "smb";
    case 0xFF534D42UL:
      return "cifs";
    case 0xFE534D42UL:
      return "smb2";
    case 0x65735546UL:
      return "fuse";
    default:
      return std::string();
  }
}

}  // namespace platform::watch
