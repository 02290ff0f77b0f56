// Whether this process may use a folder: the ready line's warnings.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/FolderAccess.h"
#include "support/TestUtil.h"

namespace {

// A folder that does not exist yet is still usable, even several levels deep, as long as nothing
// on the way blocks it. A file in the way does, whether it is the last component or a parent.
TEST(FolderAccessTest, NamesAFolderThatCannotBeCreatedOrWritten) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "file", "x");
  testutil::WriteFile(dir / "there/.keep", "");
  const struct {
    std::string path;
    std::string error;  // empty: usable
  } cases[] = {
      {dir / "there", ""},
      {dir / "missing", ""},
      {dir / "missing/deeper/still", ""},
      {dir / "file", dir / "file is not a folder"},
      {dir / "file/below", dir / "file/below cannot be used: Not a directory"},
      {"", "no folder is set"},
  };
  for (const auto& c : cases) {
    Error err = platform::fs::FolderUsable(c.path);
    // Success is mapped to an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(err ? err.message() : std::string(), c.error) << c.path;
  }
  EXPECT_TRUE(platform::fs::MayCreateIn(dir / "there"));
  EXPECT_FALSE(platform::fs::MayCreateIn(dir / "file"));
}

}  // namespace
