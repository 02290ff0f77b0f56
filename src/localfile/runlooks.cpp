/*
 * Lets an import run recognise unchanged files by their recorded look instead of reading them.
 * LoadRoot or UseRoot sets the root and must come before Keep, which does nothing while
 * rootPathId_ is negative. Known answers from byPath_, while Keep updates that map and queues the
 * record in pending_ for Flush to write. SeedOnce uses neither and works straight on the database.
 */
#include "localfile/runlooks.h"

#include "datalayer/database.h"
#include "platform/log/Log.h"
#include "util/timeutil.h"

namespace localfile {

namespace {

constexpr size_t kBatch = 512;
constexpr const char* kSeeded = datalayer::LookStore::kSeededMark;

}  // namespace

void RunLooks::SeedOnce() {
  datalayer::LookStore& store = db_->Looks();
  bool seeded = false;
  // A mark that cannot be read stops the seeding, just as a closed store does.
  if (!store.IsOpen() || store.GetMark(kSeeded, &seeded) || seeded) return;
  std::vector<datalayer::RootPath> roots = db_->GetFileRootPaths();
  std::unordered_map<int64_t, std::string> rootFolder;
  for (const datalayer::RootPath& r : roots) rootFolder.emplace(r.FileLoadPathId, r.RFilePath);
  std::vector<datalayer::FileInfo> rows;
  if (db_->GetFileInfos(&rows)) return;  // logged there; tried again at the next run
  std::unordered_map<int64_t, datalayer::LookRecord> have;
  (void)store.LoadAll(&have);
  std::vector<datalayer::LookRecord> seeds;
  for (const datalayer::FileInfo& f : rows) {
    // A look already in the store is not replaced by a seed.
    if (have.count(f.FileId) != 0) continue;
    auto root = rootFolder.find(f.RootPathId);
    // The root folder must be a prefix because RelPath is what remains after it: "/p/a.jpg" under
    // "/p" gives "/a.jpg".
    if (root == rootFolder.end() || f.FilePath.compare(0, root->second.size(), root->second) != 0) continue;
    platform::fs::FileStatus st;
    if (platform::fs::Stat(f.FilePath, &st) || !st.is_regular) continue;
    if (static_cast<int64_t>(st.size) != f.FileSize || util::LocalTimeText(st.modify_time.tv_sec) != f.ModifyTime) continue;
    datalayer::LookRecord rec;
    rec.FileId = f.FileId;
    rec.RootPathId = f.RootPathId;
    rec.RelPath = f.FilePath.substr(root->second.size());
    rec.FileMD5 = f.FileMD5;
    rec.look = Take(st);
    if (rec.look.fsId.empty()) continue;
    seeds.push_back(std::move(rec));
    // rec has been moved from, so the copy comes from seeds.back(). The entry keeps a repeated
    // FileId from being seeded twice.
    have.emplace(f.FileId, seeds.back());
  }
  // The mark is set only once the seeds are stored; when Put fails, the next run seeds again.
  if (store.Put(seeds)) return;
  if (!store.SetMark(kSeeded))
    LOG_INFOF("the store of looks is seeded: %zu of %zu catalogued files are at their paths with their size and time",
              seeds.size(), rows.size());
}

void RunLooks::LoadRoot(int64_t rootPathId) {
  // Flushed first so that looks still pending are handed to the store before the root's rows are
  // read from it.
  Flush();
  rootPathId_ = rootPathId;
  (void)db_->Looks().LoadRoot(rootPathId, &byPath_);  // none read: every file is read
}

void RunLooks::UseRoot(int64_t rootPathId) {
  Flush();
  rootPathId_ = rootPathId;
  // Keys are relative paths, so entries of the former root could match files of the new one.
  byPath_.clear();
}

const datalayer::LookRecord* RunLooks::Known(const std::string& relPath, const datalayer::FileLook& now) const {
  auto it = byPath_.find(relPath);
  if (it == byPath_.end() || !datalayer::SameLook(it->second.look, now)) return nullptr;
  return &it->second;
}

void RunLooks::Keep(int64_t fileId, const std::string& relPath, const std::string& md5,
                    const datalayer::FileLook& look) {
  if (fileId <= 0 || rootPathId_ < 0 || look.fsId.empty() || !db_->Looks().IsOpen()) return;
  auto it = byPath_.find(relPath);
  // changeNs and inode are compared besides SameLook, so a record that differs in either is
  // written afresh.
  if (it != byPath_.end() && it->second.FileId == fileId && it->second.FileMD5 == md5 &&
      datalayer::SameLook(it->second.look, look) && it->second.look.changeNs == look.changeNs &&
      it->second.look.inode == look.inode)
    return;
  datalayer::LookRecord rec{fileId, rootPathId_, relPath, md5, look};
  byPath_[relPath] = rec;
  pending_.push_back(std::move(rec));
  if (pending_.size() >= kBatch) Flush();
}

void RunLooks::Flush() {
  if (pending_.empty()) return;
  (void)db_->Looks().Put(pending_);  // a failure is logged by the store
  // Cleared even when Put failed, so the list does not grow beyond a batch.
  pending_.clear();
}

}  // namespace localfile
