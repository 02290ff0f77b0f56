// The device link with its standard output a pipe nobody reads and its log
// writer stalled: no request waits for either. Records and lines that find
// their queue full are dropped, and the count is written once they drain.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/Log.h"
#include "platform/log/Logger.h"
#include "restapi/UploadFixture.h"
#include "support/HttpTestClient.h"
#include "util/base64.h"

namespace {

using json = nlohmann::json;
using testutil::HttpAnswer;
using testutil::HttpTestClient;
using testutil::RequestText;

class StalledWriter : public vlog::LogWriter {
 public:
  struct State {
    std::mutex mu;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::string> got;
  };
  explicit StalledWriter(std::shared_ptr<State> st) : st_(std::move(st)) {}
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::unique_lock<std::mutex> lock(st_->mu);
    st_->changed.wait(lock, [this] { return st_->open; });
    st_->got.push_back(rec.message);
  }

 private:
  std::shared_ptr<State> st_;
};

// Standard output replaced by a full pipe that nobody reads, until Release.
class StalledStdout {
 public:
  StalledStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'f');
    while (::write(fds_[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(fds_[1], F_SETFL, 0);
    ::dup2(fds_[1], 1);
  }
  // Reads the pipe until standard output is back, then returns what was
  // written after the fill.
  std::string Release() {
    std::string seen;
    std::thread reader([&] {
      char b[4096];
      ssize_t n;
      while ((n = ::read(fds_[0], b, sizeof b)) > 0) seen.append(b, static_cast<size_t>(n));
    });
    vlog::Flush();
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(fds_[1]);
    reader.join();
    ::close(fds_[0]);
    ::close(saved_);
    const size_t from = seen.find_first_not_of('f');
    return from == std::string::npos ? "" : seen.substr(from);
  }

 private:
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

TEST(DeviceLinkOutputConcurrencyTest, StalledOutputAndLogWriterHoldUpNoRequest) {
  linktest::UploadFixture f;
  const std::string auth = f.Login("dev-out");
  f.link->listenHost = "127.0.0.1";
  ASSERT_TRUE(f.link->StartHttpService());
  const uint16_t port = f.link->WaitListening(std::chrono::seconds(5));
  ASSERT_NE(port, 0);

  auto state = std::make_shared<StalledWriter::State>();
  vlog::InstallFilters({vlog::MakeFilter("stalled", vlog::Level::DEBUG, std::make_unique<StalledWriter>(state))});
  StalledStdout out;

  HttpTestClient c(port);
  HttpAnswer a;
  ASSERT_TRUE(c.Call("POST", "/check", R"({"svruuid":"x"})", &a));
  EXPECT_EQ(a.status, 200);
  const json manlogo = {{"Platform", "android"}, {"Arch", "arm64"}};
  for (int i = 0; i < 1000; ++i) {
    const char* path = i % 2 ? "/manlogo" : "/check";
    ASSERT_TRUE(c.Call("POST", path, "{", &a)) << i;
    EXPECT_EQ(a.status, 500) << i;
    if (i % 20 == 0) {
      ASSERT_TRUE(c.Call("POST", "/manlogo", manlogo.dump(), &a)) << i;
      EXPECT_EQ(a.status, 200);
    }
  }
  const std::string content = "stalled output, answered upload";
  const json announce = {{"Method", "upload_request"},
                         {"SvrUUID", restapi::ServerIdentifier()},
                         {"AuthCode", auth},
                         {"FName", "a.jpg"},
                         {"FTSize", static_cast<int64_t>(content.size())},
                         {"FMd5", linktest::LowerHex(util::GetStrMD5(content, true))},
                         {"FAddDate", "1523000000000"},
                         {"FModifyDate", "1522000000000"}};
  ASSERT_TRUE(c.Call("POST", "/uploadrequest", announce.dump(), &a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(json::parse(a.body)["Result"], 0) << a.body;
  // The whole file in one chunk: the device's first upload, whose mark the
  // catalogue adds, and prints, while the link holds its lock.
  const json chunk = {{"Method", "upload_data"},
                      {"SvrUUID", restapi::ServerIdentifier()},
                      {"AuthCode", auth},
                      {"FMd5", announce["FMd5"]},
                      {"FOffset", 0},
                      {"FDataLen", static_cast<int64_t>(content.size())},
                      {"FData", util::Base64Encode(content)}};
  // Its own connection, checked once the output is back: a failure reported
  // now would itself wait for the stalled output.
  HttpTestClient uploader(port);
  HttpAnswer uploaded;
  const bool answered = uploader.Call("POST", "/file", chunk.dump(), &uploaded);
  ASSERT_TRUE(c.Call("POST", "/check", R"({"svruuid":"x"})", &a));
  EXPECT_EQ(a.status, 200);

  {
    std::lock_guard<std::mutex> lock(state->mu);
    state->open = true;
    state->changed.notify_all();
  }
  const std::string printed = out.Release();
  ASSERT_TRUE(answered) << "the first upload mark waited for the output";
  EXPECT_EQ(uploaded.status, 200);
  EXPECT_EQ(json::parse(uploaded.body)["Result"], 16) << uploaded.body;
  vlog::InstallFilters({});
  std::vector<std::string> got;
  {
    std::lock_guard<std::mutex> lock(state->mu);
    got = state->got;
  }
  size_t counts = 0;
  for (const std::string& m : got) counts += m.find(" log records dropped") != std::string::npos;
  EXPECT_EQ(counts, 1u);
  EXPECT_LE(got.size(), vlog::LogQueue::kCapacity + 2);
  EXPECT_NE(printed.find(" output lines dropped\n"), std::string::npos) << printed.substr(0, 300);
}

}  // namespace
