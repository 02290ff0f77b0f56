/*
 * Checks the parsing of what a person types for vlctl: dates, months, addresses, ids and the
 * import folder. Each parser returns an Outcome with an exit code and a message, and hands its
 * results back through pointers. The tables pair accepted texts with near misses, so that a parser
 * which grows more lenient fails here.
 */
#include "Inputs.h"

#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace vlctl {
namespace {

TEST(VlctlInputsTest, DatesAndSearchBounds) {
  struct {
    const char* from;
    const char* to;
    int code;
    const char* begin;
    const char* end;
  } cases[] = {
      // One day: the end takes in the whole day, which a date-only text compared as text would leave out.
      {"2021-12-24", "2021-12-24", kDone, "2021-12-24 00:00:00", "2021-12-24 23:59:59"},
      {"2020-02-29", "2020-03-01", kDone, "2020-02-29 00:00:00", "2020-03-01 23:59:59"},
      {"2019-02-29", "2019-03-01", kUsage, "", ""},
      {"2021-12-25", "2021-12-24", kUsage, "", ""},
      {"2021-13-01", "2021-12-24", kUsage, "", ""},
      {"2021-12-24", "2021-12-32", kUsage, "", ""},
      {"2021-12-24 10:00:00", "2021-12-24", kUsage, "", ""},
      {"21-12-24", "2021-12-24", kUsage, "", ""},
      {"2021/12/24", "2021-12-24", kUsage, "", ""},
      {"", "2021-12-24", kUsage, "", ""},
      {"2021-12-24", "2021-1-24", kUsage, "", ""},
  };
  for (const auto& c : cases) {
    // Fresh strings for each case: the refused rows expect both to be still empty, so SearchBounds
    // must not leave a half-made range behind, even where the first date was good, as with
    // "2021-12-24" to "2021-12-32".
    std::string begin, end;
    Outcome o = SearchBounds(c.from, c.to, &begin, &end);
    EXPECT_EQ(o.code, c.code) << c.from << " " << c.to << ": " << o.text;
    EXPECT_EQ(begin, c.begin);
    EXPECT_EQ(end, c.end);
  }
  // The month needs two digits and must be a real one, so "2021-00" fails although its shape is
  // right.
  EXPECT_TRUE(IsMonth("2021-12"));
  EXPECT_FALSE(IsMonth("2021-00"));
  EXPECT_FALSE(IsMonth("2021-1"));
}

TEST(VlctlInputsTest, AddressesAndIds) {
  struct {
    const char* text;
    bool ok;
    const char* host;
    // Ports from 1 to 65535 pass. 0 and 65536 are the values just outside, and "19090x" shows that
    // the whole text after the colon must be a number.
    int port;
  } addresses[] = {
      {"127.0.0.1:19090", true, "127.0.0.1", 19090}, {"localhost:1", true, "localhost", 1},
      {"127.0.0.1", false, "", 0},                   {":19090", false, "", 0},
      {"127.0.0.1:0", false, "", 0},                 {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:19090x", false, "", 0},            {"127.0.0.1:", false, "", 0},
  };
  for (const auto& a : addresses) {
    std::string host;
    int port = 0;
    Outcome o = ParseAddress(a.text, &host, &port);
    EXPECT_EQ(!o, a.ok) << a.text;
    // The code must agree with the Outcome's truth value: a failure carries kUsage, a success
    // kDone.
    EXPECT_EQ(o ? kUsage : kDone, o.code);
    if (a.ok) {
      EXPECT_EQ(host, a.host);
      EXPECT_EQ(port, a.port);
    }
  }
  struct {
    const char* text;
    // An id of 0 marks a text that must be refused, which works because 0 is itself no valid id.
    // 2147483647 is the largest int32_t; one more must be refused and not wrap to a negative id.
    int32_t id;
  } ids[] = {{"1", 1}, {"2147483647", 2147483647}, {"0", 0}, {"-1", 0}, {"2147483648", 0}, {"1e3", 0}, {"", 0},
             {"12345678901", 0}};
  for (const auto& i : ids) {
    int32_t id = 0;
    Outcome o = ParseId(i.text, &id);
    EXPECT_EQ(o.code, i.id ? kDone : kUsage) << i.text;
    if (i.id) { EXPECT_EQ(id, i.id); }
  }
}

TEST(VlctlInputsTest, ImportFolderAndSubPath) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "photos/2021/dec/a.jpg", "x");
  testutil::WriteFile(dir / "photos/notes.txt", "x");
  // A real folder beside the root, so that "../other" is refused for lying outside and not for
  // being missing.
  testutil::WriteFile(dir / "other/b.jpg", "x");
  const std::string root = dir / "photos";
  struct {
    // A relative dir is resolved against cwd: "photos" with the temporary folder as cwd gives the
    // same root as the absolute path.
    std::string dir, sub, cwd;
    int code;
    // The expected sub path starts with "/" and has no slash at its end; it is empty when the sub
    // path comes down to the root itself, as "2021/.." does. On refused rows neither of these two
    // columns is compared.
    std::string root, sub_out;
  } cases[] = {
      {root, "", "/", kDone, root, ""},
      {"photos", "", dir.path(), kDone, root, ""},
      {"./photos/../photos/", "", dir.path(), kDone, root, ""},
      // With or without its leading "/", or given as a path below the folder.
      {root, "2021", "/", kDone, root, "/2021"},
      {root, "/2021/dec", "/", kDone, root, "/2021/dec"},
      {root, "2021/dec/", "/", kDone, root, "/2021/dec"},
      {root, root + "/2021", "/", kDone, root, "/2021"},
      {root, "/", "/", kDone, root, ""},
      {root, "2021/..", "/", kDone, root, ""},
      // Refused: outside the folder, not a folder, missing.
      {root, "../other", "/", kUsage, root, ""},
      {root, "/../../other", "/", kUsage, root, ""},
      {root, "notes.txt", "/", kUsage, root, ""},
      {root, "2022", "/", kUsage, root, ""},
      {dir / "missing", "", "/", kUsage, dir / "missing", ""},
      {"missing", "", dir.path(), kUsage, dir / "missing", ""},
      {dir / "photos/notes.txt", "", "/", kUsage, dir / "photos/notes.txt", ""},
      {"", "", "/", kUsage, "", ""},
  };
  for (const auto& c : cases) {
    std::string r, s;
    Outcome o = ResolveImportFolder(c.dir, c.sub, c.cwd, &r, &s);
    EXPECT_EQ(o.code, c.code) << c.dir << " --sub " << c.sub << ": " << o.text;
    if (c.code == kDone) {
      EXPECT_EQ(r, c.root) << c.dir;
      EXPECT_EQ(s, c.sub_out) << c.dir << " --sub " << c.sub;
    } else {
      // A refusal needs a message, since that is what tells the person which path was wrong.
      EXPECT_FALSE(o.text.empty());
    }
  }
}

}  // namespace
}  // namespace vlctl
