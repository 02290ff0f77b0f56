// UploadTable: the upload entries by MD5, in the order of their last
// request.
//
// Every request that names an entry marks it used (Touch) with the upload
// clock's time, so the entry idle longest is always at hand: the expiry
// takes entries from that end while they are idle beyond the limit, and the
// cap takes the one there when a new entry would exceed it. The table only
// keeps the order; what leaving the table costs (closing and removing the
// partial file, cataloguing a placed file) is the caller's (UploadExpiry.cpp).
//
// Not thread-safe: HttpService calls it only with clientInfosLock held.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "restapi/upload/UploadFileInfo.h"

namespace restapi {

// An entry without a request for this long leaves the table.
inline constexpr std::chrono::milliseconds kUploadIdleLimit = std::chrono::hours(24);
// At most this many entries at once.
inline constexpr size_t kMaxUploadEntries = 4096;

// While the service runs, the upload folder is swept at most this often.
inline constexpr std::chrono::milliseconds kPartialSweepInterval = std::chrono::hours(1);

struct UploadLimits {
  std::chrono::milliseconds idle = kUploadIdleLimit;
  size_t maxEntries = kMaxUploadEntries;
  std::chrono::milliseconds sweepEvery = kPartialSweepInterval;
};

class UploadTable {
 public:
  // The entry filed under exactly this MD5, or null (valid until the entry
  // is removed).
  UploadFileInfo* Find(const std::string& md5);
  // Files the entry under its FMd5, replacing any entry with that key, as
  // used at `now`.
  UploadFileInfo& Put(UploadFileInfo entry, int64_t now);
  // Marks the entry of `md5` used at `now`.
  void Touch(const std::string& md5, int64_t now);
  // Removes the entry of `md5`, if any.
  void Remove(const std::string& md5);
  // The entry idle longest, or null when the table is empty.
  UploadFileInfo* Oldest();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

 private:
  struct Slot {
    UploadFileInfo entry;
    std::list<std::string>::iterator use;
  };
  std::map<std::string, Slot> entries_;
  std::list<std::string> uses_;  // keys of entries_, most recently used first
};

}  // namespace restapi
