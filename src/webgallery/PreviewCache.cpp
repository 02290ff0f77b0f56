/*
 * Keeps an index of the preview files in a folder and deletes the least recently used once their
 * sizes pass a cap. order_ lists digests from newest to oldest use, entries_ maps a digest to its
 * size and list position, and bytes_ is the sum of the sizes; the three change together under mu_.
 * Open rebuilds them from the folder and takes the order from the files' access times, which is
 * why Use writes that time. The methods ending in Locked expect the caller to hold mu_.
 */
#include "webgallery/PreviewCache.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace webgallery {

namespace {

constexpr char kExtension[] = ".jpg";
constexpr size_t kDigestChars = 32;

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

PreviewCache::PreviewCache(std::string folder, uint64_t capBytes) : folder_(std::move(folder)), capBytes_(capBytes) {}

// Upper-case hex only. A digest becomes a file name, so no separator or dot can get into the path.
bool PreviewCache::IsDigest(const std::string& md5) {
  return md5.size() == kDigestChars &&
         std::all_of(md5.begin(), md5.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string PreviewCache::PathOf(const std::string& md5) const { return folder_ + "/" + md5 + kExtension; }

Error PreviewCache::Open() {
  if (Error err = platform::fs::MakeDirs(folder_)) return err;
  struct Found {
    std::string md5;
    uint64_t bytes;
    timespec used;
  };
  std::vector<Found> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_, ec);
  if (ec) return Errorf("read the preview folder %s: %s", vlog::Quote(folder_).c_str(), ec.message().c_str());
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // sizeof counts the closing NUL; without it ext is 4, so a name must have 36 characters.
    const size_t ext = sizeof kExtension - 1;
    if (name.size() != kDigestChars + ext || name.compare(kDigestChars, ext, kExtension) != 0) continue;
    const std::string md5 = name.substr(0, kDigestChars);
    if (!IsDigest(md5)) continue;
    std::error_code lec;
    // symlink_status does not follow links, so a link is passed over.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), lec))) continue;
    platform::fs::FileStatus st;
    if (platform::fs::Stat(it->path().string(), &st)) continue;
    found.push_back({md5, st.size, st.access_time});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return Earlier(b.used, a.used); });
  size_t before = 0;
  {
    platform::MutexLock hold(mu_);
    order_.clear();
    entries_.clear();
    bytes_ = 0;
    for (const Found& f : found) {
      order_.push_back(f.md5);
      entries_[f.md5] = Entry{f.bytes, std::prev(order_.end())};
      bytes_ += f.bytes;
    }
    before = entries_.size();
    trimLocked(std::string());
  }
  // Count and Bytes lock mu_ themselves, so they run after the block above has released it.
  LOG_INFOF("previews: %zu in %s, %llu of %llu MiB; %zu removed as the least recently used beyond the cap", Count(),
            vlog::Quote(folder_).c_str(), static_cast<unsigned long long>(Bytes() >> 20),
            static_cast<unsigned long long>(capBytes_ >> 20), before - Count());
  return Error();
}

bool PreviewCache::Use(const std::string& md5) {
  {
    platform::MutexLock hold(mu_);
    auto it = entries_.find(md5);
    if (it == entries_.end()) return false;
    // splice moves the node without copying it, so the iterator kept in the entry stays valid.
    order_.splice(order_.begin(), order_, it->second.at);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  (void)platform::fs::SetAccessTime(PathOf(md5), now);  // a lost mark only ages the preview
  return true;
}

void PreviewCache::Add(const std::string& md5, uint64_t bytes) {
  platform::MutexLock hold(mu_);
  // A preview made again replaces its old entry; otherwise its bytes would count twice.
  dropLocked(md5);
  order_.push_front(md5);
  entries_[md5] = Entry{bytes, order_.begin()};
  bytes_ += bytes;
  trimLocked(md5);
}

void PreviewCache::Remove(const std::string& md5) {
  platform::MutexLock hold(mu_);
  dropLocked(md5);
  (void)platform::fs::RemoveFile(PathOf(md5));
}

void PreviewCache::dropLocked(const std::string& md5) {
  auto it = entries_.find(md5);
  if (it == entries_.end()) return;
  bytes_ -= it->second.bytes;
  order_.erase(it->second.at);
  entries_.erase(it);
}

void PreviewCache::trimLocked(const std::string& keep) {
  // With a cap of 100 and sizes 40, 30 and 60 from newest to oldest, the sum 130 is too much;
  // dropping the 60 leaves 70 and ends the loop.
  while (bytes_ > capBytes_ && !order_.empty()) {
    // A copy, because dropLocked erases the list node and the path is still needed.
    const std::string oldest = order_.back();
    if (oldest == keep) break;  // the newest alone is left
    dropLocked(oldest);
    // The index has already let go of the entry; a file that could not be deleted is counted again
    // by the next Open.
    if (Error err = platform::fs::RemoveFile(PathOf(oldest))) {
      LOG_WARNINGF("previews: %s", err.message().c_str());
    }
  }
}

uint64_t PreviewCache::Bytes() const {
  platform::MutexLock hold(mu_);
  return bytes_;
}

size_t PreviewCache::Count() const {
  platform::MutexLock hold(mu_);
  return entries_.size();
}

}  // namespace webgallery
