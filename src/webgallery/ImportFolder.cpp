/*
 * Turns the folder text a person typed into a clean full path and refuses it unless a status
 * lookup finds a folder there. CheckImportFolder runs the cleaning, the lookup and the decision in
 * turn; text that fails the cleaning never reaches the disk.
 */
#include "webgallery/ImportFolder.h"

#include "platform/fs/FileSystem.h"

namespace webgallery {

Error CleanFolderText(const std::string& typed, std::string* folder) {
  const size_t b = typed.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return Error("give the folder as a full path, starting with /");
  // For " /a/b/ \n" b is 1 and the last kept index is 5, which gives "/a/b/"; the loop below makes
  // it "/a/b".
  std::string s = typed.substr(b, typed.find_last_not_of(" \t\r\n") - b + 1);
  if (s[0] != '/') return Error("give the folder as a full path, starting with /");
  // System calls end a path at NUL, so the lookup would test a shorter path than the text.
  if (s.find('\0') != std::string::npos) return Error("a folder's path holds no NUL character");
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  *folder = std::move(s);
  return Error();
}

Error DecideImportFolder(const std::string& folder, const FolderFacts& facts) {
  if (!facts.found) return Error("no folder " + folder + (facts.reason.empty() ? "" : " (" + facts.reason + ")"));
  if (!facts.isDir) return Error(folder + " is not a folder");
  return Error();
}

Error CheckImportFolder(const std::string& typed, std::string* folder) {
  if (Error err = CleanFolderText(typed, folder)) return err;
  FolderFacts facts;
  platform::fs::FileStatus st;
  if (Error err = platform::fs::Stat(*folder, &st)) {
    facts.reason = err.reason();  // the system's words
  } else {
    facts.found = true;
    facts.isDir = st.is_dir;
  }
  return DecideImportFolder(*folder, facts);
}

}  // namespace webgallery
