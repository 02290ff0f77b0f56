/*
 * Keeps a map from MD5 to slot and a recency list of the same keys in step, each slot remembering
 * its key's list position so that marking or removing an entry never walks the list.
 */
#include "restapi/upload/UploadTable.h"

namespace restapi {

UploadFileInfo* UploadTable::Find(const std::string& md5) {
  auto it = entries_.find(md5);
  return it == entries_.end() ? nullptr : &it->second.entry;
}

UploadFileInfo& UploadTable::Put(UploadFileInfo entry, int64_t now) {
  const std::string key = entry.FMd5;
  // Drops the old list node too; otherwise a replaced key would stand in the list twice.
  Remove(key);
  entry.FLastMsgTime = now;
  uses_.push_front(key);
  Slot& slot = entries_[key];
  slot.entry = std::move(entry);
  slot.use = uses_.begin();
  return slot.entry;
}

void UploadTable::Touch(const std::string& md5, int64_t now) {
  auto it = entries_.find(md5);
  if (it == entries_.end()) return;
  it->second.entry.FLastMsgTime = now;
  // Splicing relinks the node, so the stored iterator stays valid.
  uses_.splice(uses_.begin(), uses_, it->second.use);
}

void UploadTable::Remove(const std::string& md5) {
  auto it = entries_.find(md5);
  if (it == entries_.end()) return;
  uses_.erase(it->second.use);
  entries_.erase(it);
}

UploadFileInfo* UploadTable::Oldest() { return uses_.empty() ? nullptr : Find(uses_.back()); }

void UploadTable::clear() {
  entries_.clear();
  uses_.clear();
}

}  // namespace restapi
