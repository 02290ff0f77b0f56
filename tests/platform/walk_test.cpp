/*
 * Runs the folder walk over small trees in a temporary folder and checks which calls its callback
 * gets, in what order and with what status or error. Collect records each call as plain values,
 * and Paths shortens the recorded paths so that they can be compared with short literals. Tests
 * that must act during the walk, by deleting entries or stopping it, pass their own callback
 * instead. The expected lists depend on the walk's sorting, so a new entry in a tree must be
 * placed by byte order.
 */
#include "platform/walk/Walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace {

// A copy of what one callback call showed. Both type flags are false when there was no status, so
// check has_status before reading a false as "a plain file".
struct Call {
  std::string path;
  bool has_status;
  bool is_dir;
  bool is_link;
  bool has_error;
};

// Never stops the walk, so the list is complete; the walk's own result is stored only if asked
// for.
std::vector<Call> Collect(const std::string& root, platform::WalkControl* result = nullptr) {
  std::vector<Call> calls;
  auto r = platform::WalkTree(root, [&](const std::string& p, const platform::WalkStatus* st,
                                        const Error& err) {
    calls.push_back({p, st != nullptr, st && st->IsDir(), st && st->IsSymlink(), bool(err)});
    return platform::WalkControl::kContinue;
  });
  if (result) *result = r;
  return calls;
}

// The start path itself becomes an empty string. Paths that do not begin with the prefix stay
// whole, so a stray one shows up in a failed comparison.
std::vector<std::string> Paths(const std::vector<Call>& calls, const std::string& strip) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.path.substr(0, strip.size()) == strip
                                                ? c.path.substr(strip.size())
                                                : c.path);
  return out;
}

}  // namespace

TEST(WalkTest, StartFirstThenNamesInByteOrderDepthFirst) {
  testutil::TempDir dir;
  const std::string root = dir / "r";
  // Names are sorted within each folder, not as whole paths: '.' is below '/', so a plain sort of
  // full paths would put "/a.txt" ahead of "/a/b". The name starting with byte C3 comes last only
  // if bytes compare as unsigned.
  for (const char* f : {"a/z.txt", "a/b/c", "a.txt", "a0", "B", "\xc3\xa9", "z"})
    testutil::WriteFile(root + "/" + f, "x");

  auto calls = Collect(root);
  std::vector<std::string> want = {"", "/B", "/a", "/a/b", "/a/b/c", "/a/z.txt",
                                   "/a.txt", "/a0", "/z", "/\xc3\xa9"};
  EXPECT_EQ(Paths(calls, root), want);
  EXPECT_TRUE(calls[0].is_dir);
  EXPECT_TRUE(calls[2].is_dir);
  EXPECT_FALSE(calls[4].is_dir);
  for (const auto& c : calls) EXPECT_FALSE(c.has_error) << c.path;
}

TEST(WalkTest, StartPathPassedAsGivenEntriesCleaned) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "r/s/f", "x");
  // The doubled slash, the dot and the trailing slash must reach the callback unchanged for the
  // start, yet be gone from the entry below it.
  const std::string given = dir.path() + "//r/./s/";
  auto calls = Collect(given);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, given);
  EXPECT_EQ(calls[1].path, dir / "r/s/f");
}

TEST(WalkTest, OnlyTheStartLinkIsFollowed) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "target/inside", "x");
  testutil::WriteFile(dir / "r/file", "x");
  // "link" points to a folder, so following it would add "/link/inside" to the first list.
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "r/link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "rootlink").c_str()), 0);

  auto calls = Collect(dir / "r");
  ASSERT_EQ(Paths(calls, dir / "r"), (std::vector<std::string>{"", "/file", "/link"}));
  EXPECT_TRUE(calls[2].is_link);
  EXPECT_FALSE(calls[2].is_dir);

  // A start path that is a link to a folder is walked as that folder, under
  // the link's own path; a link below it still is not followed.
  ASSERT_EQ(symlink((dir / "r").c_str(), (dir / "target/back").c_str()), 0);
  // There is now a loop: target/back leads to r, and r/link leads back to target. Following links
  // below the start would go round it.
  calls = Collect(dir / "rootlink");
  ASSERT_EQ(Paths(calls, dir / "rootlink"), (std::vector<std::string>{"", "/back", "/inside"}));
  EXPECT_TRUE(calls[0].is_dir);
  // The status describes the folder behind the link, which is why the start does not show as a
  // link.
  EXPECT_FALSE(calls[0].is_link);
  EXPECT_TRUE(calls[1].is_link);
  EXPECT_FALSE(calls[1].is_dir);

  // A start link to a file gives the file; one whose target is gone is an error.
  ASSERT_EQ(symlink((dir / "r/file").c_str(), (dir / "filelink").c_str()), 0);
  // A dangling start link gives the same single call as a missing path: an error and no status.
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  calls = Collect(dir / "filelink");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].has_status);
  EXPECT_FALSE(calls[0].is_link);
  calls = Collect(dir / "dangling");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].has_status);
  EXPECT_TRUE(calls[0].has_error);
}

TEST(WalkTest, ErrorsGoToTheCallback) {
  testutil::TempDir dir;
  // Missing start path: one call without status.
  platform::WalkControl r;
  auto calls = Collect(dir / "missing", &r);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].has_status);
  EXPECT_TRUE(calls[0].has_error);
  // An error does not change the walk's result; only the callback's answer can stop it.
  EXPECT_EQ(r, platform::WalkControl::kContinue);
  // The error text quotes the path, whatever bytes it holds.
  std::string text;
  platform::WalkTree(dir / "caf\xE9\nx", [&](const std::string&, const platform::WalkStatus*, const Error& err) {
    text = err.message();
    return platform::WalkControl::kContinue;
  });
  EXPECT_EQ(text, "stat " + dir.path() + "/caf\\xE9\\nx: No such file or directory");

  // A folder removed after its own call cannot be listed: a second call for it
  // with its status and the error. An entry removed before it is reached is
  // reported without status (names are read when the walk enters the folder). The walk goes on after both.
  testutil::WriteFile(dir / "r/gone/x", "x");
  testutil::WriteFile(dir / "r/h/a", "x");
  testutil::WriteFile(dir / "r/h/vanish", "x");
  testutil::WriteFile(dir / "r/h/zz", "x");
  std::vector<Call> seen;
  platform::WalkTree(dir / "r", [&](const std::string& p, const platform::WalkStatus* st,
                                    const Error& err) {
    seen.push_back({p, st != nullptr, st && st->IsDir(), false, bool(err)});
    // The second call for this folder carries the error, so the test on err limits the removal to
    // the first. The file goes before the folder because rmdir needs it empty.
    if (p == dir / "r/gone" && !err) {
      unlink((dir / "r/gone/x").c_str());
      rmdir((dir / "r/gone").c_str());
    }
    // "vanish" sorts right after "a", so it is deleted when its name has been read but its status
    // has not.
    if (p == dir / "r/h/a") unlink((dir / "r/h/vanish").c_str());
    return platform::WalkControl::kContinue;
  });
  ASSERT_EQ(Paths(seen, dir / "r"),
            (std::vector<std::string>{"", "/gone", "/gone", "/h", "/h/a", "/h/vanish", "/h/zz"}));
  EXPECT_FALSE(seen[1].has_error);
  EXPECT_TRUE(seen[2].has_error);
  EXPECT_TRUE(seen[2].has_status);
  EXPECT_TRUE(seen[5].has_error);
  EXPECT_FALSE(seen[5].has_status);
  EXPECT_FALSE(seen[6].has_error);
}

TEST(WalkTest, StopEndsTheWholeWalk) {
  testutil::TempDir dir;
  for (const char* f : {"a/1", "a/2", "b/3"}) testutil::WriteFile(dir / std::string("r/") + f, "x");
  std::vector<std::string> seen;
  auto r = platform::WalkTree(dir / "r", [&](const std::string& p, const platform::WalkStatus*,
                                             const Error&) {
    seen.push_back(p);
    // Stopping inside "a" must skip the sibling "a/2" as well as the folder "b", not just end the
    // current folder.
    return p == dir / "r/a/1" ? platform::WalkControl::kStop : platform::WalkControl::kContinue;
  });
  EXPECT_EQ(r, platform::WalkControl::kStop);
  EXPECT_EQ(seen, (std::vector<std::string>{dir / "r", dir / "r/a", dir / "r/a/1"}));
}

// An empty path becomes a dot, ".." at the root stays at the root, and a relative path may keep a
// leading "..": in "a/../.." the first cancels "a" and the second remains. Joining adds no second
// slash.
TEST(WalkTest, CleanPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},          {"/", "/"},         {"//a//b/", "/a/b"}, {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"}, {"/../a", "/a"}, {"a/../..", ".."},   {"./a", "a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::WalkCleanPath(in), want) << in;
  EXPECT_EQ(platform::WalkJoin("/srv/p/", "x"), "/srv/p/x");
}
