// The MD5 of a partial file kept up while it grows: the same digest as the
// whole file's, in small and large steps, and none when the file does not
// hold what was counted.
#include "restapi/UploadDigest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "support/TestUtil.h"
#include "util/md5.h"

namespace {

using restapi::UploadDigest;

TEST(UploadDigestTest, SameDigestAsTheWholeFileInAnySteps) {
  testutil::TempDir dir;
  const std::string content = linktest::Content(5 * UploadDigest::kBackgroundBytes + 123, 1);
  testutil::WriteFile(dir / "f", content);
  const int64_t n = static_cast<int64_t>(content.size());
  const std::vector<std::vector<int64_t>> steps = {
      {},                                    // all at the end
      {n},                                   // one large step, hashed aside
      {10, 20, 4096, 100000},                // small steps hashed at once
      {UploadDigest::kBackgroundBytes, 2 * UploadDigest::kBackgroundBytes + 7, n - 1, n},
      {n / 2, n / 3, n},                     // a smaller extent changes nothing
  };
  for (const auto& s : steps) {
    UploadDigest d(dir / "f");
    for (int64_t to : s) d.Extend(to);
    EXPECT_EQ(d.Finish(n), util::GetStrMD5(content, true)) << s.size();
  }
  UploadDigest prefix(dir / "f");
  prefix.Extend(1000);
  EXPECT_EQ(prefix.Finish(1000), util::GetStrMD5(content.substr(0, 1000), true));
  UploadDigest pending(dir / "f");
  pending.Extend(n);  // destroyed while it may still be hashing
}

TEST(UploadDigestTest, NoDigestWhenTheFileDoesNotHoldTheBytes) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "short", "abc");
  UploadDigest shorter(dir / "short");
  shorter.Extend(10);
  EXPECT_EQ(shorter.Finish(10), "");
  UploadDigest missing(dir / "missing");
  missing.Extend(2 * UploadDigest::kBackgroundBytes);
  EXPECT_EQ(missing.Finish(2 * UploadDigest::kBackgroundBytes), "");
  UploadDigest past(dir / "short");
  past.Extend(3);
  EXPECT_EQ(past.Finish(2), "") << "hashed beyond the size asked for";
  std::filesystem::create_directory(dir / "folder");
  UploadDigest folder(dir / "folder");
  EXPECT_EQ(folder.Finish(1), "");
}

}  // namespace
