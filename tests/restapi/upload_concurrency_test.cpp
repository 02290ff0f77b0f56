// Uploads from several phones at once, with fewer open partial files than
// uploads: files are closed for others while their digests hash large
// chunks aside, and every close waits for that hashing. Every file arrives
// whole and verified.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "restapi/UploadFixture.h"

namespace {

using linktest::Content;
using linktest::UploadFixture;

TEST(UploadConcurrencyTest, ClosingAPartialFileWaitsForItsHashing) {
  UploadFixture f;
  {
    restapi::ClientInfosHold hold(*f.link);
    f.link->partialFiles = restapi::PartialFiles(2);
  }
  constexpr int kPhones = 4;
  const int64_t chunk = restapi::UploadDigest::kBackgroundBytes + 4096;  // hashed on a thread of its own
  std::vector<std::string> auths, files;
  for (int i = 0; i < kPhones; ++i) {
    auths.push_back(f.Login(std::to_string(40 + i)));
    files.push_back(Content(static_cast<size_t>(3 * chunk + 17), 60 + i));
  }
  std::vector<std::thread> phones;
  for (int i = 0; i < kPhones; ++i) {
    phones.emplace_back([&, i] {
      EXPECT_EQ(f.Announce(auths[i], "big.jpg", files[i]).Result, 0);
      f.SendFrom(auths[i], files[i], 0, chunk);
    });
  }
  for (std::thread& t : phones) t.join();
  for (int i = 0; i < kPhones; ++i) {
    EXPECT_EQ(testutil::ReadFile(f.MonthFolder(std::to_string(40 + i)) + "/big.jpg"), files[i]) << i;
  }
  EXPECT_EQ(f.Rows(), kPhones);
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_EQ(f.OpenPartialFiles(), 0u);
}

}  // namespace
