// PreviewCache: the previews the gallery has made, each a file "<MD5>.jpg"
// (the content digest in upper-case hexadecimal) in a folder of their own
// below the thumbnail folder, apart from the thumbnails.
//
// Their total size is kept at most the cap: when a new preview passes it,
// the least recently used go first (the newest preview always stays, so a
// single preview larger than the cap passes it alone). Use is recorded as
// the file's access time, set at every use, so the order holds across
// restarts whatever the file system's own access-time rule. Open reads the
// folder once, at start, and removes what passes the cap then; afterwards the
// index in memory is the truth (one entry per preview: its digest, size and
// place in the order). Files of any other name in the folder are left alone
// and not counted (a maker's temporary outputs are its own to remove).
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/base/Error.h"
#include "platform/base/Mutex.h"

namespace webgallery {

class PreviewCache {
 public:
  PreviewCache(std::string folder, uint64_t capBytes);

  // Makes the folder, reads its previews in the order of their last use and
  // removes the least recently used beyond the cap.
  Error Open() EXCLUDES(mu_);

  // True for a digest that names a preview: 32 upper-case hexadecimal digits.
  static bool IsDigest(const std::string& md5);

  const std::string& Folder() const { return folder_; }
  uint64_t CapBytes() const { return capBytes_; }
  // Where the preview of `md5` lies, whether or not it is made.
  std::string PathOf(const std::string& md5) const;

  // True when the index holds `md5`; the preview becomes the most recently used.
  bool Use(const std::string& md5) EXCLUDES(mu_);
  // Counts the preview just made at PathOf(md5) (`bytes` long) and removes
  // the least recently used others while the total passes the cap.
  void Add(const std::string& md5, uint64_t bytes) EXCLUDES(mu_);
  // Removes the preview of `md5` (a damaged one) from the disk and the index.
  void Remove(const std::string& md5) EXCLUDES(mu_);

  uint64_t Bytes() const EXCLUDES(mu_);
  size_t Count() const EXCLUDES(mu_);

 private:
  struct Entry {
    uint64_t bytes = 0;
    std::list<std::string>::iterator at;  // in order_
  };
  void dropLocked(const std::string& md5) REQUIRES(mu_);
  void trimLocked(const std::string& keep) REQUIRES(mu_);

  const std::string folder_;
  const uint64_t capBytes_;
  mutable platform::Mutex mu_;
  std::list<std::string> order_ GUARDED_BY(mu_);  // most recently used first
  std::unordered_map<std::string, Entry> entries_ GUARDED_BY(mu_);
  uint64_t bytes_ GUARDED_BY(mu_) = 0;
};

}  // namespace webgallery
