/*
 * Maps a file id to its thumbnail path and treats a differing digest as a miss.
 */
#include "webgallery/ThumbCache.h"

namespace webgallery {

void ThumbCache::Put(int64_t fileId, const std::string& md5, const std::string& path) {
  platform::MutexLock lock(mu_);
  // Replacing a known id adds no entry, so it does not empty a full map.
  if (entries_.size() >= kMaxEntries && entries_.find(fileId) == entries_.end()) entries_.clear();
  Entry& e = entries_[fileId];
  e.md5 = md5;
  e.path = path;
}

bool ThumbCache::Find(int64_t fileId, const std::string& md5, std::string* path) {
  platform::MutexLock lock(mu_);
  auto it = entries_.find(fileId);
  // An empty digest never matches, even an entry stored with one.
  if (it == entries_.end() || it->second.md5 != md5 || md5.empty()) return false;
  *path = it->second.path;
  return true;
}

void ThumbCache::Forget(int64_t fileId) {
  platform::MutexLock lock(mu_);
  entries_.erase(fileId);
}

}  // namespace webgallery
