// Uploads from several phones at once, with fewer open partial files than
// uploads: files are closed for others while their digests hash large
// chunks aside, and every close waits for that hashing. Every file arrives
// whole and verified. A phone whose answer waits for a stalled standard
// output holds up no other phone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/Log.h"
#include "restapi/UploadFixture.h"
#include "support/LogCapture.h"
#include "support/TestUtil.h"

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

TEST(UploadConcurrencyTest, AStalledStandardOutputHoldsNoOtherPhoneUp) {
  UploadFixture f;
  testutil::LogCapture log;  // the log must not go to the stalled output
  const std::string a = f.Login("42"), b = f.Login("43");
  // Each device's first upload, and with it its upload mark, which the
  // catalogue announces on standard output when it adds one.
  ASSERT_EQ(f.Upload(a, "first.jpg", Content(100, 72)).Result, 16);
  ASSERT_EQ(f.Upload(b, "first.jpg", Content(100, 73)).Result, 16);
  // A file complete at its target: catalogued in place, and its kind is
  // printed on standard output.
  const std::string photo = Content(3000, 70);
  testutil::WriteFile(f.MonthFolder("42") + "/IMG_1000.JPG", photo);

  // Standard output becomes a full pipe that nobody reads.
  std::fflush(stdout);
  const int saved = dup(1);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '.');
  while (write(pipeFds[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(pipeFds[1], F_SETFL, 0);
  ASSERT_EQ(dup2(pipeFds[1], 1), 1);

  std::thread stalled([&] { EXPECT_EQ(f.Announce(a, "IMG_1000.JPG", photo).Result, 15); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (f.Rows() == 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // on its way to the output
  auto other = std::async(std::launch::async, [&] { return f.Announce(b, "IMG_1001.JPG", Content(100, 71)).Result; });
  const bool answered = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;

  // Let the output go again.
  std::thread drain([&] {
    char buf[4096];
    while (read(pipeFds[0], buf, sizeof buf) > 0) {
    }
  });
  stalled.join();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(pipeFds[1]);
  drain.join();
  close(pipeFds[0]);
  EXPECT_TRUE(answered) << "the other phone waited for the stalled output";
  EXPECT_EQ(other.get(), 0);
  EXPECT_EQ(f.Rows(), 3);
}

TEST(UploadConcurrencyTest, SixtyFourPhonesResumingAtOnceHashOnTheFixedDigestThreads) {
  // After a restart every phone resumes from its partial file: each one's
  // digest must first hash what the file holds, aside, while the phone goes on.
  constexpr int kPhones = 64;
  const int64_t held = restapi::UploadDigest::kBackgroundBytes;
  UploadFixture f;
  std::vector<std::string> files;
  for (int i = 0; i < kPhones; ++i) {
    files.push_back(Content(static_cast<size_t>(held + 5000), 200 + i));
    testutil::WriteFile(f.DeviceFolder(std::to_string(100 + i)) + "/.partial/" + util::GetStrMD5(files[i], true),
                        files[i].substr(0, static_cast<size_t>(held)));
  }
  f.tp.TObj.Init("/bin/true", "/bin/true");  // thumbnails that cost nothing
  f.Restart();
  std::vector<std::string> auths;
  for (int i = 0; i < kPhones; ++i) {
    auths.push_back(f.Login(std::to_string(100 + i)));
    ASSERT_EQ(f.Announce(auths[i], "big.jpg", files[i]).FOffset, held) << i;
  }

  // The output queue's thread, which the first printed line (a device's
  // first upload mark) starts once per process, is counted in `before`.
  vlog::Print("threads: sampling the phones' uploads");
  std::atomic<bool> running{true};
  std::atomic<size_t> most{0};
  const size_t before = static_cast<size_t>(testutil::ThreadCount());
  std::thread sampler([&] {
    while (running) {
      const size_t n = static_cast<size_t>(testutil::ThreadCount());
      if (n > most) most = n;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::atomic<int> ready{0}, asked{0};
  std::vector<std::thread> phones;
  for (int i = 0; i < kPhones; ++i) {
    phones.emplace_back([&, i] {
      ++ready;
      while (ready < kPhones) std::this_thread::yield();
      EXPECT_EQ(f.Chunk(auths[i], files[i], 0, 1).FOffset, held) << "a stale chunk: " << i;
      ++asked;
      while (asked < kPhones) std::this_thread::yield();
      EXPECT_EQ(f.Chunk(auths[i], files[i], held, 5000).Result, 16) << i;
    });
  }
  for (std::thread& t : phones) t.join();
  running = false;
  sampler.join();
  // The phones, the sampler and at most the digest threads.
  EXPECT_LE(most.load(), before + kPhones + 1 + restapi::UploadDigest::kThreads);
  for (int i = 0; i < kPhones; ++i) {
    EXPECT_EQ(testutil::ReadFile(f.MonthFolder(std::to_string(100 + i)) + "/big.jpg"), files[i]) << i;
  }
  EXPECT_EQ(f.Rows(), kPhones);
  std::printf("threads: %zu before, at most %zu with %d phones\n", before, most.load(), kPhones);
}

}  // namespace
