/*
 * Sorts catalogued files into missing and stale ones and counts those on roots that are not
 * mounted. CheckFiles loads the rows, looks and root folders first, then takes each row through a
 * mount test, an lstat and, with `stale`, comparisons that go from cheap to costly: recorded look,
 * size, digest. The mount test must come first, or the files of an absent disk would be listed as
 * missing.
 */
#include "catalogue/FileChecks.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <unordered_map>

#include "datalayer/database.h"
#include "datalayer/looks.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fs/FileSystem.h"
#include "util/md5.h"

namespace catalogue {

namespace {

bool EqualFold(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for a negative char other than EOF.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

Error CheckFiles(datalayer::VelmoraDB& db, bool stale, FileCheck* out) {
  *out = FileCheck();
  std::vector<datalayer::FileInfo> rows;
  if (Error err = db.GetFileInfos(&rows)) return err;
  // Needed without `stale` too, because the mount test reads the file system ids in the looks.
  std::unordered_map<int64_t, datalayer::LookRecord> looks;
  (void)db.Looks().LoadAll(&looks);  // none: every file of --stale is read
  platform::drive::FileSystemIds ids;

  // A root is mounted when its folder is there on the file system its files'
  // looks name (or on any, when no look names one).
  std::map<int64_t, std::string> folders;
  for (const datalayer::RootPath& r : db.GetFileRootPaths()) folders.emplace(r.FileLoadPathId, r.RFilePath);
  std::map<int64_t, bool> mounted;
  std::map<int64_t, int64_t> unmountedFiles;
  auto isMounted = [&](int64_t root) {
    auto known = mounted.find(root);
    if (known != mounted.end()) return known->second;
    // A root id with no root path row has no folder to test, so it passes and its files are judged
    // one by one.
    bool is = true;
    auto folder = folders.find(root);
    if (folder != folders.end()) {
      platform::fs::FileStatus st;
      if (platform::fs::Stat(folder->second, &st) || !st.is_dir) {
        is = false;
      } else {
        const std::string here = ids.Of(st.dev_major, st.dev_minor).id;
        // With looks naming A and B, a folder on B is mounted and a folder on C is not: one match
        // is enough.
        bool named = false, same = false;
        for (const auto& [id, rec] : looks) {
          if (rec.RootPathId != root || rec.look.fsId.empty()) continue;
          named = true;
          if (rec.look.fsId == here) {
            same = true;
            break;
          }
        }
        is = !named || same;
      }
    }
    mounted[root] = is;
    return is;
  };

  for (datalayer::FileInfo& f : rows) {
    if (!isMounted(f.RootPathId)) {
      ++unmountedFiles[f.RootPathId];
      continue;
    }
    struct stat lst;
    // lstat does not follow a final symbolic link, so a link whose target is gone is still present
    // here.
    if (lstat(f.FilePath.c_str(), &lst) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) out->missing.push_back(std::move(f));
      continue;  // unreadable is not missing
    }
    if (!stale || !S_ISREG(lst.st_mode)) continue;
    platform::fs::FileStatus st;
    if (platform::fs::Stat(f.FilePath, &st)) continue;
    auto look = looks.find(f.FileId);
    if (look != looks.end() && EqualFold(look->second.FileMD5, f.FileMD5) &&
        datalayer::SameLook(look->second.look, datalayer::LookOf(st, ids)))
      continue;
    // Another size already proves other content, so the digest is computed only when the sizes
    // agree.
    if (static_cast<int64_t>(st.size) == f.FileSize) {
      const std::string md5 = util::GetFileMD5Str(f.FilePath);
      if (md5.empty() || EqualFold(md5, f.FileMD5)) continue;  // unreadable: not known to differ
    }
    out->stale.push_back(std::move(f));
  }
  for (const auto& [root, n] : unmountedFiles) {
    auto folder = folders.find(root);
    out->notMounted.push_back({folder != folders.end() ? folder->second : std::string(), n});
  }
  return Error();
}

}  // namespace catalogue
