/*
 * Ties together, for each key, a slot in the map, a place in the recency list and the digest that
 * reads through the file. Open answers a hit from the map; on a miss it opens the file, makes its
 * size and the caller's count agree, evicts from the back of the list until there is room, and
 * then stores the slot. Close waits for the digest before it undoes all three.
 */
#include "restapi/upload/PartialFiles.h"

#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace restapi {

namespace {

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

Error PartialFiles::Open(const std::string& key, const std::string& path, int64_t* received,
                         std::shared_ptr<UploadDigest> digest, platform::fs::File** out) {
  *out = nullptr;
  auto it = files_.find(key);
  if (it != files_.end()) {
    // Splicing moves the list node without invalidating the iterator kept in the slot. A hit uses
    // neither `path` nor `*received`.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    if (it->second.digest != digest) {
      if (it->second.digest) it->second.digest->Wait();
      it->second.digest = std::move(digest);
    }
    *out = &it->second.file;
    return Error();
  }
  const std::string folder = FolderPart(path);
  if (!folder.empty()) {
    if (Error err = platform::fs::MakeDirs(folder)) return err;
  }
  platform::fs::File file;
  if (Error err = platform::fs::File::OpenForUpdate(path, &file)) return err;
  uint64_t size = 0;
  if (Error err = file.Size(&size)) return err;
  const uint64_t have = *received < 0 ? 0 : static_cast<uint64_t>(*received);
  // With 100 bytes counted, a 150-byte file is cut to 100, while an 80-byte file lowers the count
  // to 80.
  if (size > have) {
    if (Error err = file.Truncate(have)) return err;
  } else if (size < have) {
    LOG_WARNINGF("partial file shorter than received, resuming at its size:%s,%llu", vlog::Quote(path).c_str(),
                 static_cast<unsigned long long>(size));
    *received = static_cast<int64_t>(size);
  }
  // Eviction follows the checked steps, so a failed open closes no other upload's file.
  while (files_.size() >= maxOpen_) {
    const std::string oldest = uses_.back();
    Close(oldest);
  }
  uses_.push_front(key);
  Slot& slot = files_[key];
  slot.file = std::move(file);
  slot.digest = std::move(digest);
  slot.use = uses_.begin();
  *out = &slot.file;
  return Error();
}

void PartialFiles::Close(const std::string& key) {
  auto it = files_.find(key);
  if (it == files_.end()) return;
  if (it->second.digest) it->second.digest->Wait();  // it may be reading through the file
  // Nothing is lost by a failed close: every write was checked, and the
  // completion flushes the file to disk before it is used.
  if (Error err = it->second.file.Close()) LOG_WARNING(err.message());
  uses_.erase(it->second.use);
  files_.erase(it);
}

}  // namespace restapi
