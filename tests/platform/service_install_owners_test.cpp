// What install changes for the service's user: the decision as a table, and
// the changes made and put back on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/service/InstallOwners.h"
#include "support/TestUtil.h"

namespace {

using platform::OwnerAction;
using platform::OwnerFacts;
using platform::OwnerRole;

// Uid 1 and gid 1 are what the ownership checks below compare with; no lookup by name takes place
// in this file's own code.
const platform::Account kDaemon{"daemon", "daemon", 1, 1};

struct stat StatOf(const std::string& path) {
  // lstat looks at a symbolic link itself, not at its target, which the check of conf/linked.cfg
  // depends on. The struct starts zeroed so that a failed call does not return random bytes; the
  // EXPECT reports that failure, since ASSERT cannot be used in a function that returns a value.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(InstallOwnersTest, DecidesWhatChangesOwner) {
  // Builds the facts for something that exists: the pointers to members name the flags to switch
  // on, and the rest keep their defaults. Missing folders are made by hand below because exists
  // must stay unset for them.
  auto facts = [](OwnerRole role, std::initializer_list<bool OwnerFacts::*> set) {
    OwnerFacts f;
    f.role = role;
    f.exists = true;
    for (auto member : set) f.*member = true;
    return f;
  };
  OwnerFacts missing_service;
  missing_service.role = OwnerRole::kServiceFolder;
  OwnerFacts missing_data;
  missing_data.role = OwnerRole::kDataFolder;
  // The same facts lead to different answers by role. A plain folder not owned by the account is
  // handed over as service folder, left with a note inside one, and refused as data folder if the
  // account cannot write to it. Links are not followed: they are left with a note, or refused
  // where the account needs to write and cannot.
  const struct {
    const char* name;
    OwnerFacts facts;
    OwnerAction want;
  } cases[] = {
      {"missing service folder is made", missing_service, OwnerAction::kCreate},
      {"root's service folder is handed over", facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_dir}),
       OwnerAction::kHandOver},
      {"the user's service folder stays",
       facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_dir, &OwnerFacts::owned_by_account}), OwnerAction::kNothing},
      {"a linked service folder the user can write is left, said",
       facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_link, &OwnerFacts::account_can_write}),
       OwnerAction::kLeaveNoted},
      {"a linked service folder the user cannot write is refused",
       facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_link}), OwnerAction::kRefuse},
      {"a service folder on another file system is left, said",
       facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_dir, &OwnerFacts::other_fs, &OwnerFacts::account_can_write}),
       OwnerAction::kLeaveNoted},
      {"a file where a service folder belongs is refused", facts(OwnerRole::kServiceFolder, {&OwnerFacts::is_regular}),
       OwnerAction::kRefuse},
      {"root's file in it is handed over", facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_regular}),
       OwnerAction::kHandOver},
      {"the user's file stays",
       facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_regular, &OwnerFacts::owned_by_account}),
       OwnerAction::kNothing},
      {"a link in it is left, said", facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_link}),
       OwnerAction::kLeaveNoted},
      {"a file with two names is left, said",
       facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_regular, &OwnerFacts::many_names}),
       OwnerAction::kLeaveNoted},
      {"a folder in it is left, said", facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_dir}),
       OwnerAction::kLeaveNoted},
      {"a file on another file system is left, said",
       facts(OwnerRole::kFileInServiceFolder, {&OwnerFacts::is_regular, &OwnerFacts::other_fs}),
       OwnerAction::kLeaveNoted},
      {"a missing data folder is made", missing_data, OwnerAction::kCreate},
      {"a data folder the user can write stays, whoever owns it",
       facts(OwnerRole::kDataFolder, {&OwnerFacts::is_dir, &OwnerFacts::account_can_write}), OwnerAction::kNothing},
      {"a data folder the user cannot write is refused", facts(OwnerRole::kDataFolder, {&OwnerFacts::is_dir}),
       OwnerAction::kRefuse},
      {"a file named as data folder is refused", facts(OwnerRole::kDataFolder, {&OwnerFacts::is_regular}),
       OwnerAction::kRefuse},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DecideOwner(c.facts), c.want) << c.name;
}

TEST(InstallOwnersTest, HandsOverOnlyTheServicesFoldersAndPutsThemBack) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change owners";
  testutil::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // daemon may pass through
  // The stage has conf and dat but no logs or dfile, so one run covers both handing over and
  // creating.
  const std::string stage = dir / "stage";
  testutil::WriteFile(stage + "/VLService", "x");
  testutil::WriteFile(stage + "/bin/convert.exe", "x");
  testutil::WriteFile(stage + "/conf/config.cfg", "x");
  testutil::WriteFile(stage + "/dat/file.dat", "x");
  testutil::WriteFile(dir / "elsewhere/secret", "x");
  // Both entries lead to a file outside the stage. A hard link shares its inode with that file, so
  // changing the owner of dat/twice would change elsewhere/secret as well.
  ASSERT_EQ(symlink((dir / "elsewhere/secret").c_str(), (stage + "/conf/linked.cfg").c_str()), 0);
  ASSERT_EQ(link((dir / "elsewhere/secret").c_str(), (stage + "/dat/twice").c_str()), 0);
  ASSERT_EQ(chmod(stage.c_str(), 0755), 0);
  const std::string thumbs = dir / "thumbs";

  std::vector<platform::OwnerStep> plan;
  // Planning comes first and makes no change itself: the notes and refusals are drawn from the
  // plan before CarryOut acts on it. The thumbs folder is passed as a data folder and does not
  // exist yet.
  ASSERT_FALSE(platform::PlanOwners(stage, {thumbs}, kDaemon, &plan));
  std::vector<std::string> notes, refusals;
  platform::DescribePlan(plan, kDaemon, &notes, &refusals);
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(notes, (std::vector<std::string>{"left " + stage + "/conf/linked.cfg as it is: a symbolic link",
                                             "left " + stage + "/dat/twice as it is: a file with more than one "
                                                                 "name (hard link)"}));
  // CarryOut records here what it changed; UndoOwners below needs that record to put things back.
  platform::OwnerUndo undo;
  std::vector<std::string> changes;
  ASSERT_FALSE(platform::CarryOut(plan, kDaemon, &undo, &changes));
  // Files are counted per folder and skipped ones are left out: conf holds config.cfg and
  // linked.cfg but reports 1 file.
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "handed " + stage + "/conf to daemon",
                         "handed 1 file in " + stage + "/conf to daemon",
                         "handed " + stage + "/dat to daemon",
                         "handed 1 file in " + stage + "/dat to daemon",
                         "created " + stage + "/logs (mode 0700) for daemon",
                         "created " + stage + "/dfile (mode 0700) for daemon",
                         "created " + thumbs + " (mode 0700) for daemon",
                     }));
  for (const char* mine : {"/conf", "/conf/config.cfg", "/dat", "/dat/file.dat", "/logs", "/dfile"}) {
    EXPECT_EQ(StatOf(stage + mine).st_uid, 1u) << mine;
  }
  EXPECT_EQ(StatOf(thumbs).st_uid, 1u);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so a stray one of those fails the
  // check too.
  EXPECT_EQ(StatOf(thumbs).st_mode & 07777, 0700u);
  // The empty string is the stage folder itself. It stays with root along with the program and
  // bin, so daemon gains its four working folders without being able to replace the program it
  // runs as.
  for (const char* roots : {"", "/VLService", "/bin", "/bin/convert.exe", "/conf/linked.cfg", "/dat/twice"}) {
    EXPECT_EQ(StatOf(stage + roots).st_uid, 0u) << roots;
  }
  EXPECT_EQ(StatOf(dir / "elsewhere/secret").st_uid, 0u);

  // Planned again, nothing is left to change.
  ASSERT_FALSE(platform::PlanOwners(stage, {thumbs}, kDaemon, &plan));
  // Carrying out the plan twice must be harmless: handed over and created folders now count as the
  // account's own, and the two links are noted again.
  for (const auto& step : plan) {
    EXPECT_TRUE(step.action == OwnerAction::kNothing || step.action == OwnerAction::kLeaveNoted) << step.path;
  }

  // Undone, everything is as it was.
  ASSERT_FALSE(platform::UndoOwners(undo));
  for (const char* rel : {"/conf", "/conf/config.cfg", "/dat", "/dat/file.dat"}) {
    EXPECT_EQ(StatOf(stage + rel).st_uid, 0u) << rel;
  }
  // Folders that did not exist before are removed, not just given back to root.
  for (const std::string& gone : {stage + "/logs", stage + "/dfile", thumbs}) EXPECT_FALSE(testutil::Exists(gone));
}

TEST(InstallOwnersTest, AccountCanWriteAsThatUserSeesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take on another user";
  testutil::TempDir dir;
  // Daemon needs search permission on the parent to reach either folder, so this must be open
  // before the first checks.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string roots = dir / "roots";
  const std::string open = dir / "open";
  ASSERT_EQ(mkdir(roots.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // A separate chmod is needed because mkdir's mode is cut down by the umask: 0777 under umask 022
  // would come out as 0755.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  // Root could write here, so a false answer shows the question is put for daemon and not for the
  // calling process.
  EXPECT_FALSE(platform::AccountCanWrite(roots, kDaemon));
  EXPECT_TRUE(platform::AccountCanWrite(open, kDaemon));
  EXPECT_FALSE(platform::AccountCanWrite(dir / "missing", kDaemon));
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);  // the way there is closed
  // The folder is still 0777, but daemon can no longer pass through its parent, so the mode of the
  // folder alone does not decide the answer.
  EXPECT_FALSE(platform::AccountCanWrite(open, kDaemon));
}

}  // namespace
