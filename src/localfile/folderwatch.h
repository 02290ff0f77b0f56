// FolderWatch: new and changed files in the folders that imports walked are
// catalogued by themselves.
//
// Watched are the folders that a client's import walked to the end: a root
// imported whole, or the sub-folder imported below a root (the list is kept in
// datalayer's WatchStore, so it outlives the process). Never watched: the
// thumbnail folder, the upload folder (with its partial files), the gallery's
// preview cache and the catalogue's own folder, wherever they lie: the
// service's own writes start nothing.
//
// News comes from a FolderWatcher (platform/watch), one watch a folder. A file
// made, written or moved in is noted in a bounded set of pending files; once
// it has been quiet for the settle time and its size is what it was a settle
// time ago, it goes through the import's per-file step (ImportRun::RunFiles):
// facts, decision, write, thumbnail job on the shared pool. A folder made or
// moved in is watched and looked at whole ("rescanned"). A rescan walks the
// folder and takes up only the files whose look (datalayer/looks.h) is not the
// one recorded: an unchanged file costs a status read, never a read of its
// bytes. A file moved out or deleted changes nothing in the catalogue (vlctl
// files --missing shows it); a file moved within the watched folders is found
// at its new path and takes the "moved" outcome.
//
// Bounds: at most `maxPendingFiles` pending files, past which their folders
// are noted for a rescan (at most `maxPendingFolders`, past which their root
// is). At most `bound` watches. Where the bound is reached, the kernel's queue
// overflowed, inotify is missing or the folder lies on a file system whose
// remote changes inotify cannot see (NFS, SMB, FUSE), the folder is rescanned
// every `rescanEvery` (after an overflow every folder is rescanned at once);
// each such fallback is logged once and shown in Status. At start every
// watched folder is rescanned, for what changed while the service was stopped.
// A watched folder that is not there (an unmounted disk) is looked for every
// `absentCheckEvery` and watched again, with a rescan, when it returns.
//
// None of this is an import run: the engine's state, progress, outcome and
// duplicate-file report are never touched, and no busy flag is raised. While a
// client's import is active nothing is taken up (the engine's ImportGate), and
// a client's import that starts waits only for the file under way.
//
// Threads: one of its own, started by Start and joined by Stop; Status and
// the gate's listener may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datalayer/watchlist.h"
#include "localfile/importsetup.h"
#include "platform/base/Mutex.h"
#include "platform/watch/FolderWatcher.h"

namespace localfile {

struct WatchOptions {
  std::chrono::milliseconds settle{10000};
  size_t bound = 0;  // 0: platform::watch::DefaultWatchBound()
  std::chrono::milliseconds rescanEvery{15 * 60 * 1000};
  std::chrono::milliseconds absentCheckEvery{30 * 1000};
  size_t maxPendingFiles = 4096;
  size_t maxPendingFolders = 256;
  size_t filesPerPass = 64;  // files taken up before events are read again
  size_t recentKept = 20;    // changes shown in Status
  // Folders never watched, besides the thumbnail folder of the setting.
  std::vector<std::string> excluded;
};

// A change caught and what became of it (ImportRun::TakenFile's words).
struct WatchChange {
  std::string path;
  std::string what;
  std::string when;  // local time text
};

struct WatchStatus {
  bool on = false;          // the watcher's thread runs
  int64_t folders = 0;      // watched folders (roots and sub-folders of the list)
  int64_t watches = 0;      // the watcher's watches held
  int64_t bound = 0;
  int64_t pending = 0;      // files waiting to settle
  int64_t caught = 0;       // files taken up since start
  int64_t changed = 0;      // of them, those that added or moved a row
  bool waiting = false;     // a client's import is active: nothing is taken up
  std::vector<std::string> fallbacks;  // "folder: why", one a fallback
  std::vector<WatchChange> recent;     // newest first
};

class FolderWatch {
 public:
  // `watcher`: null for the inotify one (its failure is a fallback for every
  // folder). `setUp` is the engine's; its Gate and catalogue must be set.
  FolderWatch(ImportSetUp setUp, WatchOptions options, std::unique_ptr<platform::watch::FolderWatcher> watcher);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Reads the list, listens to the gate and starts the thread.
  void Start();
  // Ends the thread after the file under way; idempotent.
  void Stop();
  WatchStatus Status() const;

  // An import walked root + sub to the end: watched from now on (the gate's
  // listener).
  void FolderImported(const std::string& root, const std::string& sub);

 private:
  struct Watched {
    datalayer::WatchedFolder entry;
    std::string path;  // root + sub
    bool attached = false;
    bool absent = false;
    bool dropped = false;  // its root left the catalogue: no longer watched
    std::string fallback;  // why it is rescanned on a timer; empty: not
    std::chrono::steady_clock::time_point nextRescan{};
  };
  struct Pending {
    std::chrono::steady_clock::time_point lastEvent{};
    int64_t size = -1;
    int64_t modifyNs = -1;
  };
  using Clock = std::chrono::steady_clock;

  void threadBody();
  void loop();
  void addWatched(const datalayer::WatchedFolder& f, bool rescan);
  // Watches the folder's tree; a fallback when the bound is reached.
  void attach(Watched* w);
  // Watches `folder` and the folders below it; false when the bound was reached.
  bool watchTree(const std::string& folder);
  void handle(const platform::watch::Event& e);
  void noteFile(const std::string& path);
  void noteFolder(const std::string& folder);
  void setFallback(Watched* w, const std::string& why);
  // The watched entry whose folder holds `path` (the deepest), or null.
  Watched* owner(const std::string& path);
  bool excluded(const std::string& path) const;
  bool mediaName(const std::string& path);
  // Due work, unless a client's import is active.
  void work();
  void takeSettled(Clock::time_point now);
  // Walks the folder: files whose look is not the recorded one are made
  // ready, or pending while younger than the settle time. False when the
  // ready set is full before the walk's end (the folder is rescanned again).
  bool rescan(const std::string& folder);
  void takeUp();
  // False, having stopped watching it, when the folder is no longer in the
  // stored list (its root was removed or moved by a client).
  bool stillListed(Watched* w);
  void publish();
  Clock::time_point nextDue(Clock::time_point now) const;

  ImportSetUp setUp_;
  const WatchOptions options_;
  // Made by Start; Read, Add and Remove are the thread's, Wake anyone's.
  std::unique_ptr<platform::watch::FolderWatcher> watcher_;
  std::string noWatcher_;  // why there is none, or why it stopped answering
  bool broken_ = false;    // the watcher stopped answering: the thread's

  // The thread's own state.
  std::vector<Watched> watched_;
  std::map<std::string, Pending> pending_;
  std::set<std::string> rescans_;  // folders to rescan
  std::set<std::string> ready_;    // files to take up
  std::deque<WatchChange> recent_;
  std::set<std::string> said_;     // fallbacks logged
  int64_t caught_ = 0;
  int64_t changed_ = 0;
  int64_t overflows_ = 0;
  Clock::time_point nextAbsentCheck_{};

  std::atomic<bool> stop_{false};
  mutable platform::Mutex mu_;
  std::vector<datalayer::WatchedFolder> imported_ GUARDED_BY(mu_);  // from the gate's listener
  WatchStatus status_ GUARDED_BY(mu_);
  std::shared_ptr<ToolPool::Batch> jobs_ GUARDED_BY(mu_);  // the thumbnail jobs of the files under way
  std::thread thread_;
};

// The options from the settings ([Main] WatchSettleSeconds, WatchMaxWatches,
// WatchRescanMinutes) and the service's own folders.
WatchOptions WatchOptionsFrom(process::SvcConf& conf, const std::vector<std::string>& ownFolders);

}  // namespace localfile
