// PartialFiles: the open partial files of the uploads in progress, at most
// a fixed number at a time.
//
// Each upload writes its chunks to a partial file of its own, keyed by the
// upload's MD5. A file stays open between chunks; when one more must be
// opened and the limit is reached, the least recently used file is closed
// and reopened at its path when its upload's next chunk comes. An open file
// is the only descriptor an upload holds: its digest reads through it, and
// every close (eviction included) first waits for that digest's hashing.
//
// Not thread-safe: HttpService calls it only with clientInfosLock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/fs/File.h"
#include "restapi/upload/UploadDigest.h"

namespace restapi {

class PartialFiles {
 public:
  static constexpr size_t kDefaultMaxOpen = 64;

  explicit PartialFiles(size_t maxOpen = kDefaultMaxOpen) : maxOpen_(maxOpen == 0 ? 1 : maxOpen) {}

  // The open file of `key`, opened at `path` (its folder made first) when it
  // is not open, and marked as the most recently used. Valid until the next
  // call. When its size differs from `*received` (bytes the upload counts as
  // written), a longer file is cut back to `*received` and a shorter one
  // lowers `*received` to its size. `digest`, which reads through the file,
  // is waited for before the file is closed.
  Error Open(const std::string& key, const std::string& path, int64_t* received,
             std::shared_ptr<UploadDigest> digest, platform::fs::File** out);
  // Closes the file of `key`, if open, once its digest's hashing is done.
  void Close(const std::string& key);
  bool IsOpen(const std::string& key) const { return files_.count(key) != 0; }
  size_t OpenCount() const { return files_.size(); }

 private:
  struct Slot {
    platform::fs::File file;
    std::shared_ptr<UploadDigest> digest;  // reads through `file`; may be none
    std::list<std::string>::iterator use;
  };

  size_t maxOpen_;
  std::map<std::string, Slot> files_;
  std::list<std::string> uses_;  // keys of files_, most recently used first
};

}  // namespace restapi
