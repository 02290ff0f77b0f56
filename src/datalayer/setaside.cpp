/*
 * Moves an unusable store file aside by renaming it.
 */
#include "datalayer/setaside.h"

#include "platform/fs/FileSystem.h"

namespace datalayer {

Error SetAsideDamaged(const std::string& path, std::string* aside) {
  *aside = path + ".damaged";
  // An earlier set-aside file goes first, since the rename does not replace.
  if (platform::fs::Exists(*aside)) (void)platform::fs::RemoveFile(*aside);
  Error err = platform::fs::RenameNoReplace(path, *aside);
  if (err && platform::fs::Exists(path)) return err;
  // SQLite would take a leftover journal for the new store's.
  if (platform::fs::Exists(path + "-journal")) (void)platform::fs::RemoveFile(path + "-journal");
  return Error();
}

}  // namespace datalayer
