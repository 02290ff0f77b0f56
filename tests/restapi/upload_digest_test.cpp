// The MD5 of a partial file kept up while it grows, read through the file's
// own descriptor: the same digest as the whole file's, in small and large
// steps and across a close and reopen, and none when the file does not hold
// what was counted.
#include "restapi/upload/UploadDigest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "support/TestUtil.h"
#include "util/md5.h"

namespace {

using restapi::UploadDigest;

platform::fs::File Open(const std::string& path) {
  platform::fs::File f;
  EXPECT_FALSE(platform::fs::File::OpenForReading(path, &f)) << path;
  return f;
}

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
    UploadDigest d;
    platform::fs::File f = Open(dir / "f");
    for (int64_t to : s) d.Extend(f, to);
    EXPECT_EQ(d.Finish(f, n), util::GetStrMD5(content, true)) << s.size();
  }
  // Closed after a wait and opened again: hashing goes on where it stopped.
  UploadDigest reopened;
  {
    platform::fs::File f = Open(dir / "f");
    reopened.Extend(f, 3 * UploadDigest::kBackgroundBytes);
    reopened.Wait();
  }
  platform::fs::File again = Open(dir / "f");
  EXPECT_EQ(reopened.Finish(again, n), util::GetStrMD5(content, true));

  UploadDigest prefix;
  platform::fs::File f = Open(dir / "f");
  prefix.Extend(f, 1000);
  EXPECT_EQ(prefix.Finish(f, 1000), util::GetStrMD5(content.substr(0, 1000), true));
  UploadDigest pending;
  pending.Extend(f, n);  // destroyed while it may still be hashing, before the file
}

TEST(UploadDigestTest, NoDigestWhenTheFileDoesNotHoldTheBytes) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "short", "abc");
  platform::fs::File f = Open(dir / "short");
  UploadDigest shorter;
  shorter.Extend(f, 10);
  EXPECT_EQ(shorter.Finish(f, 10), "");
  UploadDigest closed;
  platform::fs::File none;
  closed.Extend(none, 2 * UploadDigest::kBackgroundBytes);
  EXPECT_EQ(closed.Finish(none, 2 * UploadDigest::kBackgroundBytes), "");
  UploadDigest past;
  past.Extend(f, 3);
  EXPECT_EQ(past.Finish(f, 2), "") << "hashed beyond the size asked for";
}

}  // namespace
