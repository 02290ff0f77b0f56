// PreviewMaker: makes the missing preview of a photo on its first view, for
// the requests that wait for it; PreviewCache holds what is made.
//
// The work is a job on the service's one pool of tool runs (ToolPool), so
// the converters of previews and of thumbnails together stay within the
// pool's count, and each run is the thumbnail maker's own (ThumbObject::
// Preview: the file passed open, a lower priority, the time limit, killed
// when the service stops, written under a temporary name and renamed in).
// Views of one photo share one run. At most kMaxWaiting requests wait at
// once, so that the gallery's other requests keep workers of their own; a
// further one is told that the maker is busy.
//
// A photo that no tool could read (or whose converter passed its limit) is
// remembered by its digest with the reason, at most kMaxFailures (all are
// forgotten at once when full), so that later views are answered at once,
// until the service restarts.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "localfile/importsetup.h"
#include "platform/base/Mutex.h"
#include "platform/fs/File.h"
#include "webgallery/MediaType.h"
#include "webgallery/PreviewCache.h"

namespace webgallery {

class PreviewMaker {
 public:
  static constexpr int kMaxWaiting = 6;
  static constexpr size_t kMaxFailures = 1000;
  // The long side of a preview at most.
  static constexpr uint32_t kLongSide = 2048;

  struct Photo {
    std::string md5;   // PreviewCache::IsDigest
    PreviewWay way;    // kConverterAsStored, kConverterTurned or kRaw
    std::shared_ptr<platform::fs::File> file;  // the original, open
  };
  enum class Outcome { kMade, kFailed, kBusy, kStopping };

  explicit PreviewMaker(PreviewCache* cache) : cache_(cache) {}
  PreviewMaker(const PreviewMaker&) = delete;
  PreviewMaker& operator=(const PreviewMaker&) = delete;

  // Makes the preview of `photo` at the cache's place for it, with the
  // tools, pool and metadata library of `tools`, or waits for the run that
  // makes it. kFailed gives the reason, in words for people, in `*why`.
  Outcome Make(const Photo& photo, const localfile::ImportSetUp& tools, std::string* why) EXCLUDES(mu_);

  // True when `md5` is remembered as failed; its reason in `*why`.
  bool Failed(const std::string& md5, std::string* why) EXCLUDES(mu_);

  // The requests waiting now, and the photos remembered as failed.
  int Waiting() EXCLUDES(mu_);
  size_t Remembered() EXCLUDES(mu_);

 private:
  struct Run {
    bool done = false;
    bool made = false;
    bool stopping = false;
    std::string why;
  };
  // The job on a pool thread: the preview of `photo` into the cache.
  void makeOne(const Photo& photo, const localfile::ImportSetUp& tools, const std::shared_ptr<Run>& run)
      EXCLUDES(mu_);
  void finish(const std::string& md5, const std::shared_ptr<Run>& run) REQUIRES(mu_);

  PreviewCache* const cache_;
  platform::Mutex mu_;
  platform::CondVar ended_;  // a run is done
  std::unordered_map<std::string, std::shared_ptr<Run>> runs_ GUARDED_BY(mu_);  // by digest
  std::unordered_map<std::string, std::string> failures_ GUARDED_BY(mu_);       // digest -> why
  int waiting_ GUARDED_BY(mu_) = 0;
};

// The reason, in words for people, that the maker's failure `detail`
// (ThumbObject::LastFailure) gives for a photo reached `way`.
std::string PreviewFailureText(PreviewWay way, const std::string& detail);

}  // namespace webgallery
