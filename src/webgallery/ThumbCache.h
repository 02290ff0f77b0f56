// ThumbCache: where the thumbnails of recently listed files lie, by file id
// and content digest, so that the grid's thumbnail requests that follow a
// listing need no catalogue lookup. An entry is used only when the request
// names the digest it was stored with; a file deleted through the gallery is
// forgotten. At most kMaxEntries entries: when full it is emptied and fills
// again from the next listings. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/base/Mutex.h"

namespace webgallery {

class ThumbCache {
 public:
  static constexpr size_t kMaxEntries = 50000;

  void Put(int64_t fileId, const std::string& md5, const std::string& path) EXCLUDES(mu_);
  // The thumbnail's path when `fileId` is known with `md5`.
  bool Find(int64_t fileId, const std::string& md5, std::string* path) EXCLUDES(mu_);
  void Forget(int64_t fileId) EXCLUDES(mu_);

 private:
  struct Entry {
    std::string md5;
    std::string path;
  };
  platform::Mutex mu_;
  std::unordered_map<int64_t, Entry> entries_ GUARDED_BY(mu_);
};

}  // namespace webgallery
