// FolderWatcher: news of changes in folders, from the kernel.
//
// A watcher watches single folders (never what lies below them: a tree is
// watched folder by folder) and reports what happened in them as events: an
// entry was made, written or changed, moved out or in, or deleted; a watched
// folder itself went (deleted, moved, its file system unmounted); or news was
// lost (the kernel's queue overflowed), after which whoever relies on the
// events must look at the folders again. It holds at most a stated number of
// watches; a watch past that bound is refused with kFull and none is taken.
//
// The implementation over inotify (MakeInotifyWatcher) is the service's; tests
// replace it (tests/support/FakeFolderWatcher.h) to bring about an overflow or
// a full bound without touching the machine's settings.
//
// One thread reads events (Read); Wake may be called from any thread to end a
// Read early. Add, Remove and Count belong to the reading thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform::watch {

enum class EventKind {
  kChanged,     // an entry was made, written, closed after writing, or its status changed
  kMovedFrom,   // an entry left the folder by a rename (cookie pairs it with its kMovedTo)
  kMovedTo,     // an entry came into the folder by a rename
  kDeleted,     // an entry was deleted
  kFolderGone,  // the watched folder itself was deleted, moved or unmounted; its watch is gone
  kOverflow,    // events were lost: every watched folder may hold changes not reported
};

struct Event {
  EventKind kind = EventKind::kChanged;
  std::string path;   // the entry's full path; for kFolderGone the folder's; empty for kOverflow
  bool isDir = false;  // the entry is a folder
  uint32_t cookie = 0;
};

enum class AddResult { kAdded, kFull, kFailed };

class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // Watches `folder` (its entries, not what lies below them). kFull: the
  // bound is reached; kFailed: the kernel refused (logged by the caller from
  // *err). Watching a folder watched already is kAdded and takes no watch.
  virtual AddResult Add(const std::string& folder, Error* err) = 0;
  // Stops watching `folder` and every watched folder below it.
  virtual void Remove(const std::string& folder) = 0;
  // The watches held.
  virtual size_t Count() const = 0;
  virtual size_t Bound() const = 0;
  // Waits at most `timeout` for events and appends what came; an error when
  // the watcher cannot be read any more.
  virtual Error Read(std::chrono::milliseconds timeout, std::vector<Event>* out) = 0;
  // Ends a Read that waits, or the next one, at once.
  virtual void Wake() = 0;
};

// A watcher over inotify holding at most `bound` watches; an error when the
// kernel offers no inotify (or no instance is left to this user).
Error MakeInotifyWatcher(size_t bound, std::unique_ptr<FolderWatcher>* out);

// Half of the kernel's fs.inotify.max_user_watches (8192 when it cannot be read).
size_t DefaultWatchBound();

// The type of file system whose remote changes inotify cannot see (NFS, SMB,
// CIFS, FUSE) that holds `path`, e.g. "nfs"; empty for any other.
std::string RemoteFileSystemOf(const std::string& path);

}  // namespace platform::watch
