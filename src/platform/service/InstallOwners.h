// What install changes for the service's user, and nothing more.
//
// The user's service writes four folders below the executable's folder
// (conf/, dat/, logs/, dfile/) and the thumbnail and upload folders of the
// settings. Install makes missing ones and hands the four, with the regular
// files in them, to the user. Everything else keeps its owner: the
// executable's folder, the executable, libexiv.so and bin/, and a thumbnail
// or upload folder that exists, with all it holds. An entry that is a link,
// lies on another file system, or is a file with more than one name is left
// alone and named. A folder that exists and stays as it is must be writable
// by the user, else install refuses, naming it.
//
// Facts -> decision (DecideOwner, a pure table) -> action (CarryOut, with
// the undo that puts every change back).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/service/ServiceAccount.h"

namespace platform {

enum class OwnerRole {
  kServiceFolder,        // conf/, dat/, logs/ or dfile/ below the executable's folder
  kFileInServiceFolder,  // an entry directly in one of those
  kDataFolder,           // the thumbnail or upload folder of the settings
};

struct OwnerFacts {
  OwnerRole role = OwnerRole::kServiceFolder;
  bool exists = false;
  bool is_link = false;
  bool other_fs = false;    // not on the file system of the folder it lies in
  bool is_dir = false;
  bool is_regular = false;
  bool many_names = false;  // a regular file with more than one hard link
  bool owned_by_account = false;
  bool account_can_write = false;  // as the account: write and search (folders)
};

enum class OwnerAction {
  kNothing,     // already right
  kCreate,      // make the folder (mode 0700) for the account
  kHandOver,    // change its owner to the account
  kLeaveNoted,  // leave it, and say why
  kRefuse,      // the account cannot use it: install stops, naming it
};

OwnerAction DecideOwner(const OwnerFacts& facts);

struct OwnerStep {
  std::string path;
  OwnerFacts facts;
  OwnerAction action = OwnerAction::kNothing;
  uid_t uid = 0;  // the owner before (kHandOver)
  gid_t gid = 0;
};

// The steps for `account` over the executable's folder `stage` and the data
// folders `data_folders` (empty entries skipped). Reads the file system only.
// Fails for a relative path or a path that cannot be examined.
Error PlanOwners(const std::string& stage, const std::vector<std::string>& data_folders, const Account& account,
                 std::vector<OwnerStep>* plan);

// The lines install prints for a plan before it acts: each left entry with
// its reason; `refusals` gets one line per refused folder, with the fix.
void DescribePlan(const std::vector<OwnerStep>& plan, const Account& account, std::vector<std::string>* notes,
                  std::vector<std::string>* refusals);

// What CarryOut did, to put back.
struct OwnerUndo {
  std::vector<std::string> created;  // folders made, in order
  std::vector<OwnerStep> handed;     // owners changed, with the owner before
};

// Carries out the kCreate and kHandOver steps; appends a line per change to
// `changes`. On failure the changes made so far stay recorded in `undo`.
Error CarryOut(const std::vector<OwnerStep>& plan, const Account& account, OwnerUndo* undo,
               std::vector<std::string>* changes);

// Puts back what `undo` records, newest first; returns the first failure.
Error UndoOwners(const OwnerUndo& undo);

// Whether `account` may write into the folder `path` and search it, checked
// by a child process that takes on the account's uid, gid and groups.
bool AccountCanWrite(const std::string& path, const Account& account);

}  // namespace platform
