/*
 * Walks the device folders in name order and judges each partial file in two stages, so that a
 * file is hashed only when the cheap facts do not already keep it. Run gathers the facts,
 * DecidePartialFile turns them into a verdict, and a removal repeats the in-use and identity
 * checks under the caller's lock, because both may have changed during hashing. Files found
 * verified are remembered across sweeps by identity, size and time.
 */
#include "restapi/upload/PartialSweep.h"

#include <algorithm>
#include <vector>

#include "platform/fs/Dir.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/upload/UploadPaths.h"
#include "util/md5.h"

namespace restapi {

namespace {

// Device and inode alone would not show a file rewritten in place, so size and modification time
// must match too, down to the nanosecond.
bool SameFile(const platform::fs::EntryStatus& a, const platform::fs::EntryStatus& b) {
  return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modify_time.tv_sec == b.modify_time.tv_sec && a.modify_time.tv_nsec == b.modify_time.tv_nsec;
}

std::vector<std::string> SortedNames(const platform::fs::Dir& dir) {
  std::vector<std::string> names;
  if (Error err = dir.Names(&names)) LOG_WARNING(err.message());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsDeviceFolderName(const std::string& name) {
  if (name.size() < 3 || name.back() != ')' || name.size() > kMaxNameBytes) return false;
  const size_t open = name.find('(');
  if (open == std::string::npos || open + 1 >= name.size()) return false;
  return !CheckPathComponent(name, "the folder name");
}

bool IsPartialFileName(const std::string& name) {
  if (name.size() != 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

PartialFileVerdict DecidePartialFile(const PartialFileFacts& f, bool hashed) {
  // Any one of these facts keeps the file whatever its content, so this test precedes the request
  // for a hash.
  if (!f.regular || !f.ourName || !f.idle || f.inUse) return PartialFileVerdict::kKeep;
  if (!hashed) return PartialFileVerdict::kHash;
  return f.verified ? PartialFileVerdict::kKeepVerified : PartialFileVerdict::kRemove;
}

PartialSweep::Counts PartialSweep::Run(const std::string& uploadFolder, int64_t cutoff,
                                       const UnlessInUse& unlessInUse) {
  // The caller's lock is taken inside `unlessInUse` while this one is held, so the order is this
  // mutex first, then the caller's.
  platform::MutexLock hold(mu_);
  Counts counts;
  platform::fs::Dir top;
  if (platform::fs::Dir::Open(uploadFolder, &top)) return counts;  // no upload folder yet
  for (const std::string& device : SortedNames(top)) {
    if (!IsDeviceFolderName(device)) continue;
    platform::fs::Dir deviceDir, partials;
    // Both must be real folders: a link in either place is refused here.
    if (top.OpenBelow(device, &deviceDir) || deviceDir.OpenBelow(kPartialFolderName, &partials)) continue;
    for (const std::string& name : SortedNames(partials)) {
      PartialFileFacts facts;
      facts.ourName = IsPartialFileName(name);
      if (!facts.ourName) continue;
      platform::fs::EntryStatus seen;
      if (partials.StatAt(name, &seen)) continue;  // gone meanwhile
      facts.regular = seen.kind == platform::fs::EntryKind::kRegular;
      // Whole seconds are compared: with a cut-off of 1000, a file written at 1000.9 still counts
      // as idle.
      facts.idle = seen.modify_time.tv_sec <= cutoff;
      // The empty action makes this a pure query. The short circuit spares the caller's lock for
      // files that are kept anyway.
      facts.inUse = facts.regular && facts.idle && !unlessInUse(name, [] {});
      if (DecidePartialFile(facts, false) == PartialFileVerdict::kKeep) continue;

      const std::string path = partials.PathOf(name);
      // The modification time and size are part of the key, so a remembered file that is written
      // again is hashed afresh.
      const FileKey key{seen.device, seen.inode, seen.size, seen.modify_time.tv_sec, seen.modify_time.tv_nsec};
      if (remembered_.count(key) != 0) {
        ++counts.verified;
        continue;
      }
      platform::fs::File file;
      if (Error err = partials.OpenFileAt(name, &file)) {
        LOG_WARNING(err.message());
        continue;
      }
      const std::string md5 = util::GetFileMD5(file.fd(), true);
      file = platform::fs::File();
      if (md5.empty()) {
        LOG_WARNINGF("a partial file cannot be read, left as it is: %s", vlog::Quote(path).c_str());
        continue;  // what cannot be read cannot be judged
      }
      facts.verified = md5 == name;
      switch (DecidePartialFile(facts, true)) {
        case PartialFileVerdict::kKeepVerified:
          LOG_ERRORF("a verified upload that was not placed stays at %s", vlog::Quote(path).c_str());
          // Once the set is full, a further verified file is still kept and counted, but later
          // sweeps hash and log it again.
          if (remembered_.size() < kMaxRemembered) remembered_.insert(key);
          ++counts.verified;
          break;
        case PartialFileVerdict::kRemove: {
          Error err;
          bool removed = false;
          // The result is not needed: if an upload took the MD5 meanwhile, the action does not run
          // and `removed` stays false.
          unlessInUse(name, [&] {
            // Only the file that was judged: one put in its place meanwhile stays.
            platform::fs::EntryStatus now;
            if (partials.StatAt(name, &now) || !SameFile(now, seen)) return;
            err = partials.RemoveAt(name);
            removed = !err;
          });
          // When the file came into use or changed, both `removed` and `err` are unset and nothing
          // is logged or counted.
          if (removed) {
            LOG_INFOF("removed a partial file left idle since an earlier run: %s", vlog::Quote(path).c_str());
            ++counts.removed;
          } else if (err) {
            LOG_WARNING(err.message());
          }
          break;
        }
        // Not reached: the facts passed the first decision and the hash is known.
        default:
          break;
      }
    }
  }
  return counts;
}

}  // namespace restapi
