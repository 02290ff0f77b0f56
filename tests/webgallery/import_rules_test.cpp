// The import's decisions as tables: which typed folder an import may start
// at, and which duplicate report the gallery answers.
#include <gtest/gtest.h>

#include <string>

#include "support/TestUtil.h"
#include "webgallery/DuplicateReport.h"
#include "webgallery/ImportFolder.h"

namespace {

using webgallery::FolderFacts;
using webgallery::ReportAnswer;
using webgallery::ReportFacts;

// The rows pin rules about the text: blanks at both ends go, then trailing slashes, but a path of
// slashes alone keeps one, so "///" becomes "/" and not an empty text. A relative path or one
// starting with "~" is refused, not resolved or expanded.
TEST(ImportFolderTest, TypedTextIsAFullPathCleanedOfBlanksAndTrailingSeparators) {
  struct Case {
    const char* typed;
    const char* folder;  // null: refused
  };
  const Case cases[] = {
      {"/home/me/Pictures", "/home/me/Pictures"},
      {"  /home/me/Pictures/  ", "/home/me/Pictures"},
      {"/home/me//", "/home/me"},
      {"/", "/"},
      {"///", "/"},
      {"", nullptr},
      {"   ", nullptr},
      {"Pictures", nullptr},
      {"./Pictures", nullptr},
      {"~/Pictures", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string folder;
    Error err = webgallery::CleanFolderText(c.typed, &folder);
    // A refused row leaves folder unchecked, so what the call stores on a refusal is not pinned.
    if (c.folder == nullptr) {
      EXPECT_TRUE(err);
      EXPECT_EQ(err.message(), "give the folder as a full path, starting with /");
    } else {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(folder, c.folder);
    }
  }
  std::string folder;
  // The length 4 keeps the zero byte: from the literal alone the string would end at "/a", a valid
  // path. It stands outside the table because the rows are C strings, which cannot carry a zero
  // byte.
  EXPECT_TRUE(webgallery::CleanFolderText(std::string("/a\0b", 4), &folder));
}

// The facts are given as values, so a denied permission needs no such folder on the disk. Without
// a system reason the parentheses go too.
TEST(ImportFolderTest, OnlyAFolderMayBeImportedInVlctlsWords) {
  struct Case {
    FolderFacts facts;
    const char* refusal;  // "" when allowed
  };
  const Case cases[] = {
      {{true, true, ""}, ""},
      {{true, false, ""}, "/p/IMG_1.jpg is not a folder"},
      {{false, false, "No such file or directory"}, "no folder /p/IMG_1.jpg (No such file or directory)"},
      {{false, false, "Permission denied"}, "no folder /p/IMG_1.jpg (Permission denied)"},
      {{false, false, ""}, "no folder /p/IMG_1.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Error err = webgallery::DecideImportFolder("/p/IMG_1.jpg", c.facts);
    EXPECT_EQ(err.message(), c.refusal);
    // Checked beside the message, so that an error with an empty text cannot pass for an allowed
    // folder.
    EXPECT_EQ(static_cast<bool>(err), std::string(c.refusal) != "");
  }
}

TEST(ImportFolderTest, TheDiskIsAsked) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "IMG_2408.jpg", "x");
  std::string folder;
  // The added slash shows that the text is cleaned on this way too: the folder comes back without
  // it.
  EXPECT_FALSE(webgallery::CheckImportFolder(dir.path() + "/", &folder));
  EXPECT_EQ(folder, dir.path());
  EXPECT_EQ(webgallery::CheckImportFolder(dir / "IMG_2408.jpg", &folder).message(), dir / "IMG_2408.jpg" + " is not a folder");
  EXPECT_EQ(webgallery::CheckImportFolder(dir / "gone", &folder).message(),
            "no folder " + dir / "gone" + " (No such file or directory)");
}

// A run under way outranks everything and gives kEmpty, then an ended run that found 0 does, even
// with a file present. Otherwise the file's presence chooses between kFile and kMissing.
TEST(DuplicateReportTest, TheLatestRunDecidesWhichReportIsAnswered) {
  struct Case {
    const char* name;
    ReportFacts facts;
    ReportAnswer want;
  };
  const Case cases[] = {
      {"no run here, a report from an earlier life", {false, false, 0, true}, ReportAnswer::kFile},
      {"no run here, no report", {false, false, 0, false}, ReportAnswer::kMissing},
      {"a run is going: its report is not written yet", {true, false, 0, true}, ReportAnswer::kEmpty},
      {"a run going after one that ended", {true, true, 3, true}, ReportAnswer::kEmpty},
      {"the last run found duplicates and wrote them", {false, true, 2, true}, ReportAnswer::kFile},
      {"the last run found none: an older report is stale", {false, true, 0, true}, ReportAnswer::kEmpty},
      {"the last run found none and there is no file", {false, true, 0, false}, ReportAnswer::kEmpty},
      {"the last run found some but its report is missing", {false, true, 2, false}, ReportAnswer::kMissing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webgallery::DecideDuplicateReport(c.facts), c.want) << c.name;
  }
}

}  // namespace
