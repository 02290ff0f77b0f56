/*
 * Makes one preview per digest however many requests ask for it together. Make joins the digest's
 * run in runs_ or registers a new one, and the request that registered it hands makeOne to the
 * pool, or calls it directly when there is no pool. makeOne writes the file, counts it in the
 * cache and settles the run through finish, which wakes the requests asleep in Make. mu_ guards
 * the bookkeeping and is let go while a tool runs.
 */
#include "webgallery/PreviewMaker.h"

#include <utility>

#include "localfile/exivdll.h"
#include "localfile/thumb.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace webgallery {

// The reason is chosen by phrases inside `detail`, so it depends on the exact wording of those
// messages. The time limit is tested first, for either way; an empty detail ends at the general
// sentence.
std::string PreviewFailureText(PreviewWay way, const std::string& detail) {
  if (detail.find("longer than") != std::string::npos) {
    return "The converter took too long on this photo and was stopped, so no preview was made.";
  }
  if (way == PreviewWay::kRaw) {
    if (detail.find("holds no preview") != std::string::npos) return "This raw photo holds no preview to show.";
    return "The raw-photo library cannot read this file: it may be damaged, or of a kind it does not know.";
  }
  return "The converter cannot read this photo: it may be damaged, or of a kind it does not know.";
}

bool PreviewMaker::Failed(const std::string& md5, std::string* why) {
  platform::MutexLock hold(mu_);
  auto it = failures_.find(md5);
  if (it == failures_.end()) return false;
  *why = it->second;
  return true;
}

int PreviewMaker::Waiting() {
  platform::MutexLock hold(mu_);
  return waiting_;
}

size_t PreviewMaker::Remembered() {
  platform::MutexLock hold(mu_);
  return failures_.size();
}

PreviewMaker::Outcome PreviewMaker::Make(const Photo& photo, const localfile::ImportSetUp& tools, std::string* why) {
  std::shared_ptr<Run> run;
  bool start = false;
  {
    platform::MutexLock hold(mu_);
    auto failed = failures_.find(photo.md5);
    if (failed != failures_.end()) {
      *why = failed->second;
      return Outcome::kFailed;
    }
    // Tested after the remembered failures, which are thus answered even at the limit, but before
    // runs_: a seventh request is busy even when its photo's run is under way.
    if (waiting_ >= kMaxWaiting) return Outcome::kBusy;
    ++waiting_;
    auto it = runs_.find(photo.md5);
    if (it != runs_.end()) {
      run = it->second;
    } else {
      run = std::make_shared<Run>();
      runs_.emplace(photo.md5, run);
      start = true;
    }
  }
  if (start) {
    bool ran = false;
    if (tools.Tools) {
      // The job holds what it needs by value, but never the pool itself: a
      // job that held the last reference would end the pool on its own thread.
      localfile::ImportSetUp jobTools = tools;
      jobTools.Tools.reset();
      auto ticket = tools.Tools->Submit(cache_->PathOf(photo.md5),
                                        [this, photo, jobTools, run] { makeOne(photo, jobTools, run); }, nullptr);
      ran = ticket->Wait();
    } else {
      makeOne(photo, tools, run);
      ran = true;
    }
    platform::MutexLock hold(mu_);
    // Neither case is entered in failures_ here, so a later view can try again.
    if (!run->done) {  // dropped as the service stops, or the job's fault
      run->stopping = !ran;
      run->why = ran ? PreviewFailureText(photo.way, "") : std::string();
      finish(photo.md5, run);
    }
  }
  platform::MutexLock hold(mu_);
  while (!run->done) ended_.Wait(mu_);
  --waiting_;
  if (run->made) return Outcome::kMade;
  if (run->stopping) return Outcome::kStopping;
  *why = run->why;
  return Outcome::kFailed;
}

void PreviewMaker::makeOne(const Photo& photo, const localfile::ImportSetUp& tools, const std::shared_ptr<Run>& run) {
  const std::string path = photo.file->path();
  const std::string destination = cache_->PathOf(photo.md5);
  // A HEIF's own rotation is applied by the converter; a TIFF and a raw
  // photo's preview are turned by the orientation their metadata records.
  uint32_t orientation = 0;
  if (photo.way != PreviewWay::kConverterAsStored) {
    localfile::CameraTags tags;
    localfile::Exiv2Dll exiv = tools.ExivDll;  // a copy shares the library's handles
    // The open descriptor is read through /proc, so the tags come from the same file the tool
    // gets, even if its path has changed since. Without readable tags the orientation stays 0.
    if (!exiv.ReadCamera("/proc/self/fd/" + std::to_string(photo.file->fd()), &tags) &&
        tags.Has(localfile::CameraTags::kOrientation)) {
      orientation = tags.orientation;
    }
  }
  localfile::ThumbObject maker = tools.TObj;
  const datalayer::ThumbKind kind =
      photo.way == PreviewWay::kRaw ? datalayer::ThumbKind::kRaw : datalayer::ThumbKind::kImage;
  Error err = maker.Preview(kind, photo.file->fd(), path, kLongSide, orientation, destination);
  const std::string detail = err ? err.message() : localfile::ThumbObject::LastFailure();
  platform::fs::FileStatus st;
  const bool made = !err && !platform::fs::Stat(destination, &st) && st.is_regular && st.size > 0;
  // A run cut short by the stop says nothing about the photo, so it is not remembered as failed.
  const bool stopping = !made && maker.Cancel != nullptr && maker.Cancel->load();
  if (made) {
    // Counted before finish wakes the waiters, so the preview has been entered in the index by the
    // time they return kMade.
    cache_->Add(photo.md5, st.size);
    LOG_DEBUGF("preview of %s made", vlog::Quote(path).c_str());
  } else if (!stopping) {
    LOG_WARNINGF("no preview of %s: %s", vlog::Quote(path).c_str(),
                 detail.empty() ? "the tool wrote nothing" : detail.c_str());
  }
  platform::MutexLock hold(mu_);
  run->made = made;
  run->stopping = stopping;
  if (!made && !stopping) {
    run->why = PreviewFailureText(photo.way, detail);
    // With 1000 remembered, the next failure empties the map and is then its only entry.
    if (failures_.size() >= kMaxFailures) failures_.clear();
    failures_[photo.md5] = run->why;
  }
  finish(photo.md5, run);
}

void PreviewMaker::finish(const std::string& md5, const std::shared_ptr<Run>& run) {
  run->done = true;
  auto it = runs_.find(md5);
  if (it != runs_.end() && it->second == run) runs_.erase(it);
  // Sleepers share ended_ whatever their photo, so all are woken and each tests its own run's
  // done.
  ended_.NotifyAll();
}

}  // namespace webgallery
