// ImportFolder: the folder the page asks to import, checked before an import
// starts, in the words vlctl uses for the same faults: a full path that
// names a folder ("no folder /x (No such file or directory)", "/x is not a
// folder"). A missing folder or a file's path never starts a run, so it is
// never registered as a root path.
//
// The decision is pure; CheckImportFolder adds the one status lookup.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace webgallery {

// What the disk says of the typed path.
struct FolderFacts {
  bool found = false;   // its status could be read (links followed)
  bool isDir = false;
  std::string reason;   // the system's words when not found
};

// The typed text, trimmed of blanks and of trailing separators ("/" stays),
// in *folder; an error when it is empty, not a full path, or holds a NUL.
Error CleanFolderText(const std::string& typed, std::string* folder);

// The refusal for a clean `folder` with `facts`; empty when it may be imported.
Error DecideImportFolder(const std::string& folder, const FolderFacts& facts);

// CleanFolderText, the status lookup and DecideImportFolder.
Error CheckImportFolder(const std::string& typed, std::string* folder);

}  // namespace webgallery
