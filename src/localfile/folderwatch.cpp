/*
 * Keeps the catalogue in step with a list of folders from one background thread. Its loop turns
 * the watcher's news and finished imports into three sets of work: files waiting to go quiet,
 * folders to walk, and files ready to catalogue. Settling and rescans fill the ready set, and a
 * capped batch of it goes through an import run in a pass. These sets and the folder list have no
 * lock because they belong to the thread; others reach it through the stop flag, Wake and the few
 * fields under mu_. A pass ends by publishing a fresh status.
 */
#include "localfile/folderwatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <utility>

#include "datalayer/database.h"
#include "localfile/importrun.h"
#include "localfile/libfault.h"
#include "localfile/loadpaths.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fault/FaultGuard.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/walk/Walk.h"
#include "process/SvcConf.h"

namespace localfile {

namespace {

using platform::watch::EventKind;

// Paths are compared as text, so "/p/a//" has to become "/p/a". A lone "/" is kept.
std::string Clean(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "/p/a.jpg" gives "/p"; "/a.jpg" and a name without a slash give "/".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Seconds and nanoseconds in one number, so that two writes within the same second still compare
// as different.
int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Written with %g, so 900000 ms reads "15" and 90000 ms reads "1.5".
std::string Minutes(std::chrono::milliseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(d.count()) / 60000.0);
  return buf;
}

}  // namespace

WatchOptions WatchOptionsFrom(process::SvcConf& conf, const std::vector<std::string>& ownFolders) {
  WatchOptions o;
  // The option is in seconds and may be a fraction: 0.01, the least allowed, becomes 10 ms.
  // Multiplying before the cast keeps the fraction.
  o.settle = std::chrono::milliseconds(
      static_cast<int64_t>(conf.NumberOption("WatchSettleSeconds", 10, 0.01, 3600) * 1000));
  // 0 stays 0 here; Start puts the platform's default bound in its place.
  o.bound = static_cast<size_t>(conf.NumberOption("WatchMaxWatches", 0, 0, 1e9));
  o.rescanEvery = std::chrono::milliseconds(
      static_cast<int64_t>(conf.NumberOption("WatchRescanMinutes", 15, 0.001, 10080) * 60000));
  o.excluded = ownFolders;
  return o;
}

FolderWatch::FolderWatch(ImportSetUp setUp, WatchOptions options,
                         std::unique_ptr<platform::watch::FolderWatcher> watcher)
    : setUp_(std::move(setUp)), options_(std::move(options)), watcher_(std::move(watcher)) {}

FolderWatch::~FolderWatch() { Stop(); }

void FolderWatch::Start() {
  // A second call while the thread is there must not assign to thread_: assigning to a joinable
  // std::thread ends the process.
  if (thread_.joinable()) return;
  // Made before the thread and the listener start, and kept to the end, so
  // that Wake may be called on it from any thread.
  if (!watcher_) {
    const size_t bound = options_.bound > 0 ? options_.bound : platform::watch::DefaultWatchBound();
    // A failure here is not handed to the caller. The reason is kept in noWatcher_, and with a
    // null watcher_ the loop takes naps and attach puts folders on the rescan timer.
    if (Error err = platform::watch::MakeInotifyWatcher(bound, &watcher_)) {
      noWatcher_ = err.message();
      watcher_.reset();
    }
  }
  if (setUp_.Gate) setUp_.Gate->SetListener([this](const std::string& r, const std::string& s) { FolderImported(r, s); });
  thread_ = std::thread([this] { threadBody(); });
}

void FolderWatch::Stop() {
  // Taken off first: the listener holds a bare pointer to this object, so no import may call it
  // once the object is being taken down.
  if (setUp_.Gate) setUp_.Gate->SetListener(nullptr);
  // Set before Wake, so that the thread, once woken, finds it at its next test.
  stop_ = true;
  std::shared_ptr<ToolPool::Batch> jobs;
  {
    // The pointer is copied under the lock and used outside it; the shared ownership keeps the
    // batch alive if takeUp resets jobs_ meanwhile.
    platform::MutexLock hold(mu_);
    jobs = jobs_;
  }
  // The thumbnails under way are cut short: the next look makes them.
  if (jobs && setUp_.Tools) setUp_.Tools->Cancel(jobs.get());
  if (watcher_) watcher_->Wake();
  if (thread_.joinable()) thread_.join();
}

WatchStatus FolderWatch::Status() const {
  platform::MutexLock hold(mu_);
  WatchStatus s = status_;
  // Asked of the gate at the call, not read from the published copy, which is as old as the last
  // pass.
  if (setUp_.Gate) s.waiting = setUp_.Gate->BatchActive();
  return s;
}

// Runs on the importer's thread, so it merely queues the folder: the database entry and the
// watches are made by the loop, which owns watched_.
void FolderWatch::FolderImported(const std::string& root, const std::string& sub) {
  {
    platform::MutexLock hold(mu_);
    const datalayer::WatchedFolder f{root, sub};
    // Bounded by the distinct folders imported; a folder imported again adds nothing.
    if (std::find(imported_.begin(), imported_.end(), f) == imported_.end() && imported_.size() < 1024)
      imported_.push_back(f);
  }
  // Called after the lock is released, so that the woken thread does not run into mu_. Without a
  // watcher the loop finds the folder after a nap of at most 200 ms.
  if (watcher_) watcher_->Wake();
}

void FolderWatch::threadBody() {
  // A true result means that the body faulted. Either way the code below runs, so Status does not
  // go on reporting a thread that has ended.
  if (platform::RunGuarded("folder watch", [this] { loop(); })) {
    LOG_ERROR("the folder watch ended after a fault; new files are caught by the next import");
  }
  platform::MutexLock hold(mu_);
  status_.on = false;
}

void FolderWatch::loop() {
  {
    platform::MutexLock hold(mu_);
    status_.on = true;
    status_.bound = watcher_ ? static_cast<int64_t>(watcher_->Bound()) : 0;
  }
  std::vector<datalayer::WatchedFolder> stored;
  if (Error err = setUp_.database->Watched().Load(&stored)) {
    // A store that is not open is passed over in silence; the loop then starts with no folders and
    // gains them from imports.
    if (setUp_.database->Watched().IsOpen()) LOG_WARNINGF("watched folders: %s", err.message().c_str());
  }
  // Start-up catch-up: every folder is rescanned.
  for (const datalayer::WatchedFolder& f : stored) addWatched(f, true);
  if (!watched_.empty())
    LOG_INFOF("watching %zu folders (%zu watches); each is looked at for what changed meanwhile", watched_.size(),
              watcher_ ? watcher_->Count() : size_t(0));
  publish();

  std::vector<platform::watch::Event> events;
  while (!stop_) {
    const Clock::time_point now = Clock::now();
    // Negative when the due time has passed, which the clamp turns into a read without waiting.
    // With a settle time of 10 s and the last news 4 s ago, the wait is about 6 s.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDue(now) - now);
    const auto timeout = std::clamp(wait, std::chrono::milliseconds(0), std::chrono::milliseconds(60000));
    events.clear();
    if (watcher_ && !broken_) {
      if (Error err = watcher_->Read(timeout, &events)) {
        LOG_ERRORF("the folder watch cannot read its news (%s): every folder is rescanned every %s min",
                   err.message().c_str(), Minutes(options_.rescanEvery).c_str());
        noWatcher_ = err.message();
        // Nothing sets this back: from here on the loop naps instead of reading, and the folders
        // depend on their rescan timers.
        broken_ = true;
        for (Watched& w : watched_) setFallback(&w, "no news of changes: " + noWatcher_);
      }
    } else {
      // No watcher to wake this thread: short naps, so that Stop and new
      // folders are seen soon.
      std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(200)));
    }
    for (const platform::watch::Event& e : events) handle(e);
    std::vector<datalayer::WatchedFolder> added;
    {
      platform::MutexLock hold(mu_);
      // Swapped out so that the lock is not held during the database writes and tree walks below.
      added.swap(imported_);
    }
    for (const datalayer::WatchedFolder& f : added) {
      if (Error err = setUp_.database->Watched().Add(f))
        LOG_WARNINGF("watched folders: cannot keep %s in the list (%s): watched until the service stops",
                     vlog::Quote(f.Root + f.Sub).c_str(), err.message().c_str());
      // What changed between the walk and the watch is found by its look.
      addWatched(f, true);
    }
    if (!stop_) work();
    publish();
  }
}

// Folders are told apart by their cleaned path, so one imported again revives its entry instead of
// adding a second. The callers' rescan is skipped for an absent folder; work asks for it when the
// folder returns.
void FolderWatch::addWatched(const datalayer::WatchedFolder& f, bool rescanNow) {
  Watched w;
  w.entry = f;
  w.path = Clean(f.Root + f.Sub);
  for (Watched& o : watched_) {
    if (o.path != w.path) continue;
    o.dropped = false;  // imported again
    if (!o.absent) attach(&o);
    if (rescanNow && !o.absent) rescans_.insert(o.path);
    return;
  }
  watched_.push_back(w);
  // Points into the vector, so it holds until the next push_back; attach adds no entries.
  Watched* nw = &watched_.back();
  attach(nw);
  if (rescanNow && !nw->absent) rescans_.insert(nw->path);
}

// Sets absent, attached and fallback from what is found on disk now. It may be called again for
// the same entry, and it queues no rescan itself: that is left to the caller.
void FolderWatch::attach(Watched* w) {
  struct stat st {};
  if (::stat(w->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Logged on the change to absent, not at each later check that finds the folder still away.
    if (!w->absent)
      LOG_INFOF("the watched folder %s is not there (a disk not mounted?): watched again when it returns",
                vlog::Quote(w->path).c_str());
    w->absent = true;
    w->attached = false;
    return;
  }
  w->absent = false;
  if (!watcher_ || broken_) {
    setFallback(w, noWatcher_.empty() ? std::string("no news of changes") : noWatcher_);
    return;
  }
  const std::string remote = platform::watch::RemoteFileSystemOf(w->path);
  // No return here: the folder is watched as well, since changes made on this computer can still
  // be told. The timer covers the rest.
  if (!remote.empty()) setFallback(w, "on " + remote + ", where changes made by other computers are not told");
  w->attached = true;
  if (!watchTree(w->path))
    setFallback(w, "the watch bound (" + std::to_string(watcher_->Bound()) +
                       (watcher_->Bound() == 1 ? " folder" : " folders") + ") is reached");
}

bool FolderWatch::watchTree(const std::string& folder) {
  if (!watcher_ || broken_) return false;
  bool full = false;
  platform::WalkTree(folder, [&](const std::string& path, const platform::WalkStatus* st, const Error& err) {
    // Leaves `full` false, so that a stop is not taken for a reached bound.
    if (stop_) return platform::WalkControl::kStop;
    if (err || st == nullptr || !st->IsDir() || st->IsSymlink()) return platform::WalkControl::kContinue;
    // Entries below an excluded folder fail the same test, since it matches the folder itself and
    // what lies below it.
    if (excluded(path)) return platform::WalkControl::kContinue;
    Error aerr;
    const platform::watch::AddResult r = watcher_->Add(path, &aerr);
    // Folders added before this point keep their watches; the tree is then partly watched, and
    // attach adds the rescan timer for the remainder.
    if (r == platform::watch::AddResult::kFull) {
      full = true;
      return platform::WalkControl::kStop;
    }
    if (r == platform::watch::AddResult::kFailed) LOG_WARNINGF("folder watch: %s", aerr.message().c_str());
    return platform::WalkControl::kContinue;
  });
  return !full;
}

void FolderWatch::setFallback(Watched* w, const std::string& why) {
  // The timer is set with the first reason alone. Were it set at each call, a folder attached
  // again and again would keep pushing its rescan away.
  if (w->fallback.empty()) w->nextRescan = Clock::now() + options_.rescanEvery;
  w->fallback = why;
  // Folder and reason together make the key, so a new reason for the same folder is logged once
  // more.
  const std::string key = w->path + "\n" + why;
  if (said_.insert(key).second)
    LOG_WARNINGF("watched folder %s: %s; it is rescanned every %s min", vlog::Quote(w->path).c_str(), why.c_str(),
                 Minutes(options_.rescanEvery).c_str());
}

// With "/p" and "/p/2024" both watched, "/p/2024/a.jpg" belongs to the second. The pointer is into
// watched_ and must not be kept across addWatched, which may move the entries.
FolderWatch::Watched* FolderWatch::owner(const std::string& path) {
  Watched* best = nullptr;
  for (Watched& w : watched_) {
    if (!w.dropped && IsSameOrBelow(path, w.path) && (best == nullptr || w.path.size() > best->path.size())) best = &w;
  }
  return best;
}

bool FolderWatch::excluded(const std::string& path) const {
  const std::string thumbs = setUp_.appConf ? Clean(setUp_.appConf->ThumbRootPath()) : std::string();
  if (!thumbs.empty() && IsSameOrBelow(path, thumbs)) return true;
  for (const std::string& f : options_.excluded) {
    if (!f.empty() && IsSameOrBelow(path, Clean(f))) return true;
  }
  return false;
}

// The type alone decides; the call's own result is dropped. Names of unknown type are never noted,
// so they take no room in the bounded sets.
bool FolderWatch::mediaName(const std::string& path) {
  datalayer::FileTypeMatch type;
  (void)setUp_.database->GetFileType(path, &type);
  return type.FileAttr != datalayer::FileAttr::kUnknown;
}

void FolderWatch::handle(const platform::watch::Event& e) {
  // Handled before the tests on the path, because lost news concerns the whole list and not one
  // folder.
  if (e.kind == EventKind::kOverflow) {
    ++overflows_;
    const std::string why = "the kernel's queue of news overflowed";
    if (said_.insert(why).second) {
      LOG_WARNINGF("folder watch: %s; every watched folder is rescanned", why.c_str());
    } else {
      LOG_DEBUGF("folder watch: %s again; every watched folder is rescanned", why.c_str());
    }
    for (const Watched& w : watched_)
      if (!w.absent && !w.dropped) rescans_.insert(w.path);
    return;
  }
  if (excluded(e.path)) return;
  Watched* w = owner(e.path);
  if (w == nullptr) return;
  switch (e.kind) {
    case EventKind::kChanged:
    case EventKind::kMovedTo:
      if (e.isDir) {
        noteFolder(e.path);
      } else {
        noteFile(e.path);
      }
      break;
    case EventKind::kMovedFrom:
    case EventKind::kDeleted:
      // Nothing leaves the catalogue: the file is shown missing.
      if (e.isDir) {
        if (watcher_) watcher_->Remove(e.path);
        for (auto it = pending_.lower_bound(e.path); it != pending_.end() && IsSameOrBelow(it->first, e.path);)
          it = pending_.erase(it);
      } else {
        pending_.erase(e.path);
        ready_.erase(e.path);
      }
      break;
    case EventKind::kFolderGone:
      // Removed before attach, so that a folder there again under this name gets a new watch. For
      // a folder below the watched one, nothing more is done.
      if (watcher_) watcher_->Remove(e.path);
      if (e.path == w->path) {
        w->attached = false;
        attach(w);  // absent now, unless it is there under this name again
        if (!w->absent) rescans_.insert(w->path);
      }
      break;
    case EventKind::kOverflow:
      break;
  }
}

void FolderWatch::noteFile(const std::string& path) {
  // The size and time are those at the latest news, which the settle check
  // compares with: a file noted as it was made (empty) and then written
  // settles once, a settle time after its last write, not twice.
  auto it = pending_.find(path);
  if (it == pending_.end()) {
    if (!mediaName(path)) return;
    // The file itself is not kept: its folder is queued instead, and the walk finds the file by
    // its look.
    if (pending_.size() >= options_.maxPendingFiles) {
      noteFolder(ParentOf(path));
      return;
    }
    it = pending_.emplace(path, Pending()).first;
  }
  Pending& p = it->second;
  p.lastEvent = Clock::now();
  platform::fs::FileStatus st;
  // Stat gives a false value on success. On failure the earlier size and time stay, -1 for a new
  // entry, and takeSettled checks the file again later.
  if (!platform::fs::Stat(path, &st)) {
    p.size = static_cast<int64_t>(st.size);
    p.modifyNs = Nanos(st.modify_time);
  }
}

// The watches are placed before the walk is queued, so that, where the bound allows, a file made
// before the walk is found by it and a later one is told.
void FolderWatch::noteFolder(const std::string& folder) {
  if (excluded(folder)) return;
  (void)watchTree(folder);
  if (rescans_.size() < options_.maxPendingFolders) {
    rescans_.insert(folder);
    return;
  }
  if (Watched* w = owner(folder)) rescans_.insert(w->path);  // at most one a watched folder more
}

// The time at which the loop should next stop waiting: at once if folders or files are queued,
// else the earliest settle, rescan or absent check, and at most 60 s ahead.
FolderWatch::Clock::time_point FolderWatch::nextDue(Clock::time_point now) const {
  Clock::time_point due = now + std::chrono::seconds(60);
  if (!rescans_.empty() || !ready_.empty()) return now;
  for (const auto& [path, p] : pending_) due = std::min(due, p.lastEvent + options_.settle);
  for (const Watched& w : watched_) {
    if (!w.fallback.empty() && !w.absent) due = std::min(due, w.nextRescan);
    if (w.absent) due = std::min(due, nextAbsentCheck_);
  }
  return due;
}

// The order matters: returned and timed folders are queued first, then settled files become ready,
// then one folder is walked, and last a batch is taken up. News is still read and noted while the
// gate holds this back.
void FolderWatch::work() {
  if (setUp_.Gate && setUp_.Gate->BatchActive()) return;  // waits for the client's import
  const Clock::time_point now = Clock::now();
  if (now >= nextAbsentCheck_) {
    nextAbsentCheck_ = now + options_.absentCheckEvery;
    for (Watched& w : watched_) {
      if (!w.absent || w.dropped) continue;
      attach(&w);
      if (!w.absent) {
        LOG_INFOF("the watched folder %s is back: watched again", vlog::Quote(w.path).c_str());
        // No news came from the folder while it was away, so only a walk can tell what changed.
        rescans_.insert(w.path);
      }
    }
  }
  for (Watched& w : watched_) {
    if (!w.fallback.empty() && !w.absent && !w.dropped && now >= w.nextRescan) {
      // Counted from now and not from the missed time: after an import of two hours, a 15 minute
      // timer gives one rescan, not eight.
      w.nextRescan = now + options_.rescanEvery;
      rescans_.insert(w.path);
    }
  }
  takeSettled(now);
  // One folder a pass, so that news is read between them.
  if (!rescans_.empty() && ready_.size() < options_.maxPendingFiles) {
    const std::string folder = *rescans_.begin();
    rescans_.erase(rescans_.begin());
    // A walk cut short by a full ready set is queued again. It starts from the top, but passes
    // over files already ready, so it gets further once takeUp has made room.
    if (!rescan(folder)) rescans_.insert(folder);
  }
  takeUp();
}

// Moves quiet files from pending_ to ready_. With a settle time of 10 s, a file whose last news is
// 9 s old stays; at 10 s its size and time are compared with those noted.
void FolderWatch::takeSettled(Clock::time_point now) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& p = it->second;
    if (now - p.lastEvent < options_.settle) {
      ++it;
      continue;
    }
    platform::fs::FileStatus st;
    if (platform::fs::Stat(it->first, &st) || st.is_dir) {
      it = pending_.erase(it);  // gone meanwhile: nothing to catalogue
      continue;
    }
    const int64_t size = static_cast<int64_t>(st.size), modifyNs = Nanos(st.modify_time);
    if (size != p.size || modifyNs != p.modifyNs) {
      // It changed without news (written through a mapping, or remotely): one more settle time.
      p.size = size;
      p.modifyNs = modifyNs;
      p.lastEvent = now;
      ++it;
      continue;
    }
    // Inserted before the erase, which destroys the string that it->first refers to.
    ready_.insert(it->first);
    it = pending_.erase(it);
  }
}

bool FolderWatch::rescan(const std::string& folder) {
  Watched* w = owner(folder);
  // True although nothing was walked: false would put the folder back in the queue, where it would
  // come up again and again.
  if (w == nullptr || excluded(folder)) return true;
  const std::string root = w->entry.Root;
  int64_t rootId = -1;
  std::unordered_map<std::string, datalayer::LookRecord> looks;
  const std::string thumbSetting = setUp_.appConf ? setUp_.appConf->ThumbRootPath() : std::string();
  // For a root not yet in the catalogue the map stays empty, so each media file found counts as
  // new.
  if (setUp_.database->IsRootPathExist(root, thumbSetting, &rootId))
    (void)setUp_.database->Looks().LoadRoot(rootId, &looks);
  platform::drive::FileSystemIds ids;
  const auto young = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.settle).count();
  bool complete = true;
  platform::WalkTree(folder, [&](const std::string& path, const platform::WalkStatus* st, const Error& err) {
    if (stop_) return platform::WalkControl::kStop;
    if (err || st == nullptr || st->IsSymlink()) return platform::WalkControl::kContinue;
    if (excluded(path)) return platform::WalkControl::kContinue;
    if (st->IsDir() || !st->IsRegular() || !mediaName(path)) return platform::WalkControl::kContinue;
    // These already have their place; a pending one keeps its own settle time instead of starting
    // again.
    if (pending_.count(path) != 0 || ready_.count(path) != 0) return platform::WalkControl::kContinue;
    platform::fs::FileStatus fst;
    if (platform::fs::Stat(path, &fst)) return platform::WalkControl::kContinue;
    const datalayer::FileLook now = datalayer::LookOf(fst, ids);
    // The records are keyed by the path below the root, so the root is cut off before the lookup.
    auto known = looks.find(WithoutPrefix(path, root));
    if (known != looks.end() && datalayer::SameLook(known->second.look, now)) return platform::WalkControl::kContinue;
    if (ready_.size() >= options_.maxPendingFiles) {
      complete = false;
      return platform::WalkControl::kStop;
    }
    // File times are wall-clock times, so the age needs this clock and not the steady one used for
    // the timers.
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // At a settle time of 10 s, a file written 3 s ago goes to pending and one written 20 s ago is
    // ready at once. A time in the future gives a negative age and so counts as young too.
    if (Nanos(t) - Nanos(fst.modify_time) < young && pending_.size() < options_.maxPendingFiles) {
      Pending p;
      // The wait runs from the rescan, not from the file's own time: the file written 3 s ago is
      // taken up at 13 s of age at the earliest.
      p.lastEvent = Clock::now();
      p.size = static_cast<int64_t>(fst.size);
      p.modifyNs = Nanos(fst.modify_time);
      pending_.emplace(path, p);
    } else {
      ready_.insert(path);
    }
    return platform::WalkControl::kContinue;
  });
  // A stop counts as complete, so that the folder is not queued again while the thread is ending.
  return complete || stop_;
}

void FolderWatch::takeUp() {
  if (ready_.empty()) return;
  // The files of one watched folder a run, at most filesPerPass of them.
  Watched* w = owner(*ready_.begin());
  // The folder was dropped since the file became ready. One file is removed, so that the next pass
  // can get to those behind it.
  if (w == nullptr) {
    ready_.erase(ready_.begin());
    return;
  }
  // Asked before each batch, so that files are not catalogued again under a root that a client has
  // just removed.
  if (!stillListed(w)) return;
  std::vector<std::string> batch;
  // Files of other folders are skipped and stay ready. With 150 files of one folder and 64 a pass,
  // a run that completes each batch takes 64, 64 and 22.
  for (auto it = ready_.begin(); it != ready_.end() && batch.size() < options_.filesPerPass; ++it) {
    if (owner(*it) == w) batch.push_back(*it);
  }
  LoadState state;  // the watched work's own: no engine sees it
  LoadRequest req{0, w->entry.Root, w->entry.Sub, LoadOptions()};
  std::vector<ImportRun::TakenFile> taken;
  size_t done = 0;
  auto jobs = std::make_shared<ToolPool::Batch>();
  {
    platform::MutexLock hold(mu_);
    // Shared before the run starts, so that Stop can reach the thumbnail jobs while this thread is
    // busy in it.
    jobs_ = jobs;
  }
  try {
    ImportRun run(req, setUp_, &state, nullptr, jobs);
    done = run.RunFiles(batch, &stop_, &taken);
  } catch (const LibraryFault& fault) {
    // As an import run ends on it: these files wait for the next import or
    // change; the watch goes on, the library is tried again next time.
    if (said_.insert(std::string("library\n") + fault.what()).second)
      LOG_ERRORF("watched folders: %s; the changed files are left for the next import", fault.what());
    // Counting the whole batch as done takes it out of ready_. Left there, it would be tried again
    // at once, since nextDue does not wait while files are ready.
    done = batch.size();
    for (const std::string& path : batch) taken.push_back({path, std::string("not catalogued: ") + fault.what()});
  }
  {
    platform::MutexLock hold(mu_);
    jobs_.reset();
  }
  // The first `done` files are finished. If a run ends after 10 of 64, the other 54 stay ready for
  // a later pass.
  for (size_t i = 0; i < done && i < batch.size(); ++i) ready_.erase(batch[i]);
  for (const ImportRun::TakenFile& t : taken) {
    ++caught_;
    if (t.changed) ++changed_;
    LOG_INFOF("watched folder: %s: %s", vlog::Quote(t.path).c_str(), t.what.c_str());
    recent_.push_front({t.path, t.what, datalayer::LocalTimeText()});
    while (recent_.size() > options_.recentKept) recent_.pop_back();
  }
}

bool FolderWatch::stillListed(Watched* w) {
  datalayer::WatchStore& store = setUp_.database->Watched();
  if (!store.IsOpen()) return true;  // kept for this run only
  std::vector<datalayer::WatchedFolder> listed;
  if (store.Load(&listed)) return true;  // unknown: the file is taken up as an import would
  if (std::find(listed.begin(), listed.end(), w->entry) != listed.end()) return true;
  LOG_INFOF("%s is no longer watched: its root left the catalogue", vlog::Quote(w->path).c_str());
  // Marked and not erased: the caller's pointer stays good, and a later import of the same folder
  // revives the entry.
  w->dropped = true;
  if (watcher_ && !broken_) watcher_->Remove(w->path);
  for (auto it = ready_.begin(); it != ready_.end();) it = IsSameOrBelow(*it, w->path) ? ready_.erase(it) : std::next(it);
  for (auto it = pending_.begin(); it != pending_.end();)
    it = IsSameOrBelow(it->first, w->path) ? pending_.erase(it) : std::next(it);
  return false;
}

// The status is built from the thread's own fields without the lock, which is then held just for
// the move, so callers of Status are not kept waiting by the string work.
void FolderWatch::publish() {
  WatchStatus s;
  s.on = true;
  s.folders = static_cast<int64_t>(
      std::count_if(watched_.begin(), watched_.end(), [](const Watched& w) { return !w.dropped; }));
  s.watches = watcher_ ? static_cast<int64_t>(watcher_->Count()) : 0;
  s.bound = watcher_ ? static_cast<int64_t>(watcher_->Bound()) : 0;
  // Counts files still settling together with those ready but not yet taken up.
  s.pending = static_cast<int64_t>(pending_.size() + ready_.size());
  s.caught = caught_;
  s.changed = changed_;
  for (const Watched& w : watched_) {
    if (w.dropped) continue;
    if (w.absent) {
      s.fallbacks.push_back(w.path + ": not there; watched again when it returns");
    } else if (!w.fallback.empty()) {
      s.fallbacks.push_back(w.path + ": " + w.fallback + "; rescanned every " + Minutes(options_.rescanEvery) +
                            " min");
    }
  }
  if (overflows_ > 0)
    s.fallbacks.push_back("the kernel's queue of news overflowed " + std::to_string(overflows_) +
                          " times; every watched folder was rescanned");
  s.recent.assign(recent_.begin(), recent_.end());
  platform::MutexLock hold(mu_);
  status_ = std::move(s);
}

}  // namespace localfile
