// Root paths: the registered pairs of a root folder and its thumbnail root,
// kept in the root-path cache in load order, then registration order.
#include "datalayer/database.h"
#include "datalayer/statements.h"

namespace datalayer {

namespace {

// Blanks (spaces only) are trimmed at both ends; letter case counts, since
// Linux file names are case-sensitive.
std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // An empty or all-blank text ends here; without this, substr would get npos as its start and
  // throw. The two therefore compare equal in samePath.
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  // For "  /a b " b is 2 and e is 5, so 4 characters remain: "/a b", with the inner blank kept.
  return s.substr(b, e - b + 1);
}

bool samePath(const std::string& a, const std::string& b) { return trimBlanks(a) == trimBlanks(b); }

}  // namespace

// Takes the caches from the caller's view, so SaveFileRootPath can search inside its own
// WriteView. Both folders must match: the same root with another thumbnail folder is a different
// pair.
bool VelmoraDB::isRootPathExist(const Caches& c, const std::string& root, const std::string& thumb,
                                int64_t* id) {
  for (const RootPath& p : c.RootPaths) {
    if (samePath(p.RFilePath, root) && samePath(p.RThumbnailPath, thumb)) {
      *id = p.FileLoadPathId;
      return true;
    }
  }
  *id = 0;
  return false;
}

bool VelmoraDB::IsRootPathExist(const std::string& root, const std::string& thumb, int64_t* id) {
  ReadView v(*this);
  return isRootPathExist(*v, root, thumb, id);
}

Error VelmoraDB::SaveFileRootPath(const std::string& root, const std::string& thumb, int64_t* id) {
  *id = 0;
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    int64_t found = 0;
    // Two callers that both found nothing register the pair once.
    if (isRootPathExist(*v, root, thumb, &found)) {
      *id = found;
      return Error();
    }
    std::string now = LocalTimeText();
    sql::ExecResult res;
    Error err = execStmt("SaveFileRootPath", v.db(),
                         "INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                         "FilePath, ThumbnailPath) VALUES (?,?,?,?,?,?)",
                         {now, 0, root, thumb, "", ""}, &res);
    if (err) return err;
    // The cache gets its entry only after the row is stored, under the id the database assigned;
    // appending keeps the registration order.
    RootPath p;
    p.FileLoadPathId = res.last_insert_id;
    p.ImportTime = now;
    p.RFilePath = root;
    p.RThumbnailPath = thumb;
    v->RootPaths.push_back(p);
    *id = p.FileLoadPathId;
    return Error();
  });
}

Error VelmoraDB::UpdateFileRootPath(int64_t id, const std::string& root, const std::string& thumb) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    Error err = execStmt("UpdateFileRootPath", v.db(),
                         "UPDATE FileLoadPath SET RFilePath=?, RThumbnailPath=? WHERE FileLoadPathId=?",
                         {root, thumb, id});
    // A failed statement leaves the cached paths, the watched folders and the epoch untouched.
    if (err) return err;
    for (RootPath& p : v->RootPaths) {
      if (p.FileLoadPathId == id) {
        // Its folders are watched again once imported under the new path.
        if (p.RFilePath != root) (void)watched_.RemoveRoot(p.RFilePath);
        // Overwritten only after RemoveRoot was given the old folder; when just the thumbnail root
        // changes, the watch stays as it is.
        p.RFilePath = root;
        p.RThumbnailPath = thumb;
      }
    }
    // Counted once the cache holds the new folders, so that rows read under an earlier epoch can
    // be recognised as joined to the old ones.
    changes_.NoteRoots();
    (void)looks_.RootMoved(id);
    return Error();
  });
}

std::vector<RootPath> VelmoraDB::GetFileRootPaths() {
  ReadView v(*this);
  return v->RootPaths;
}

// The pointer leads into the cache's vector: use it only within the view that supplied c, and not
// across a push_back or erase.
const RootPath* VelmoraDB::findRootPathById(const Caches& c, int64_t id) {
  for (const RootPath& p : c.RootPaths) {
    if (p.FileLoadPathId == id) return &p;
  }
  return nullptr;
}

void VelmoraDB::getRootPathById(const Caches& c, int64_t id, std::string* root, std::string* thumb) {
  const RootPath* p = findRootPathById(c, id);
  *root = p != nullptr ? p->RFilePath : std::string();
  *thumb = p != nullptr ? p->RThumbnailPath : std::string();
}

Error VelmoraDB::DeleteFileRootPath(int64_t id) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    Error err = execStmt("DeleteFileRootPath", v.db(), "DELETE FROM FileLoadPath WHERE FileLoadPathId=?",
                         {id});
    if (err) return err;
    for (auto it = v->RootPaths.begin(); it != v->RootPaths.end(); ++it) {
      if (it->FileLoadPathId == id) {
        (void)watched_.RemoveRoot(it->RFilePath);  // no longer watched
        // Invalidates the iterator, so the loop must stop here; the folder was handed to
        // RemoveRoot first, while the entry still existed.
        v->RootPaths.erase(it);
        break;
      }
    }
    changes_.NoteRoots();
    (void)looks_.RemoveRoot(id);
    return Error();
  });
}

}  // namespace datalayer
