/*
 * Opens files by root and path through two implementations and holds both to one table of results.
 * The test builds a tree with plain files, links pointing inside and outside the root, a folder
 * and a pipe, then runs each row through each way. A row that opens is judged by the file's
 * content, a row that fails by a piece of the error text. A new rule for paths belongs in the
 * table, so that both ways are held to it.
 */
#include "platform/fs/BelowRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/TestUtil.h"

namespace {

using OpenFn = std::function<Error(const std::string&, const std::string&, platform::fs::File*)>;

// Reads at most 64 bytes, enough for the short texts used here. A failed read gives an empty
// string, which matches no row.
std::string Content(const platform::fs::File& f) {
  char buf[64];
  size_t got = 0;
  if (f.ReadAt(0, buf, sizeof buf, &got)) return "";
  return std::string(buf, got);
}

// Both ways of opening (openat2 where the kernel has it, and one openat per
// component) keep to one table: plain files below the root open, a link on
// any component below it never does, whatever it names.
TEST(BelowRootTest, LinksBelowTheRootAreNeverFollowed) {
  testutil::TempDir dir;
  const std::string root = dir / "root", outside = dir / "outside";
  testutil::WriteFile(root + "/a.jpg", "a");
  testutil::WriteFile(root + "/sub/b.jpg", "b");
  // Braces, brackets, a newline and a percent sign must be taken as plain bytes of the name, not
  // as a pattern or format.
  testutil::WriteFile(root + "/we{ird} [1]\n%d.jpg", "odd");
  testutil::WriteFile(outside + "/b.jpg", "outside b");
  testutil::WriteFile(outside + "/secret", "secret");
  // This target lies inside the root, yet the link is refused all the same: the rule looks at the
  // link, not at where it leads.
  ASSERT_EQ(symlink((root + "/a.jpg").c_str(), (root + "/inside-link.jpg").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (root + "/outside-link.jpg").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/linked").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root + "/rel").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (dir / "root-link").c_str()), 0);
  // A plain blocking open of a pipe for reading waits for a writer, and there is none here, so an
  // opener that did so would hang the test.
  ASSERT_EQ(mkfifo((root + "/pipe.jpg").c_str(), 0644), 0);

  struct Case {
    std::string root, path, want;  // want: the content, or a piece of the error
  };
  // The "not below" rows with outside/b.jpg name a file that exists, so the refusal comes from the
  // path and not from a failed lookup. The root itself does not count as below the root.
  const Case cases[] = {
      {root, root + "/a.jpg", "a"},
      {root, root + "/sub/b.jpg", "b"},
      {root + "/", root + "//sub/./b.jpg", "b"},
      {root, root + "/we{ird} [1]\n%d.jpg", "odd"},
      {dir / "root-link", dir / "root-link/sub/b.jpg", "b"},  // the root itself is followed
      {"/", root + "/a.jpg", "a"},
      {root, root + "/inside-link.jpg", "a symbolic link on the way is not followed"},
      {root, root + "/outside-link.jpg", "a symbolic link on the way is not followed"},
      {root, root + "/linked/b.jpg", "a symbolic link on the way is not followed"},
      {root, root + "/rel/b.jpg", "a symbolic link on the way is not followed"},
      {root, root + "/sub", "not a regular file"},
      {root, root + "/pipe.jpg", "not a regular file"},
      {root, root + "/missing.jpg", "No such file or directory"},
      {root, root + "/../outside/b.jpg", "not below"},
      {root, outside + "/b.jpg", "not below"},
      {root, root, "not below"},
      {dir / "none", dir / "none/a.jpg", "its root"},
  };
  const std::pair<const char*, OpenFn> ways[] = {{"openat2", platform::fs::OpenFileBelow},
                                                 {"stepwise", platform::fs::OpenFileBelowStepwise}};
  for (const auto& [way, open] : ways) {
    for (const Case& c : cases) {
      platform::fs::File f;
      Error err = open(c.root, c.path, &f);
      if (err) {
        EXPECT_NE(err.message().find(c.want), std::string::npos) << way << " " << c.path << ": " << err.message();
        EXPECT_FALSE(f.IsOpen());
      } else {
        // A link that was wrongly followed fails here: its content, such as "secret", is compared
        // with the expected error text.
        EXPECT_EQ(Content(f), c.want) << way << " " << c.path;
      }
    }
  }
}

}  // namespace
