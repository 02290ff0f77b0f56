#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <thread>

#include "platform/log/FileLogWriter.h"
#include "platform/log/LogQueue.h"
#include "platform/log/SocketLogWriter.h"
#include "support/TestUtil.h"

namespace {

vlog::LogRecord Rec(const std::string& message, vlog::Level level = vlog::Level::INFO) {
  vlog::LogRecord rec;
  rec.level = level;
  rec.created = std::chrono::system_clock::now();
  rec.source = "Foo::bar:7";
  rec.message = message;
  return rec;
}

std::unique_ptr<vlog::FileLogWriter> OpenOrFail(const vlog::FileLogOptions& opt) {
  std::string err;
  auto w = vlog::FileLogWriter::Open(opt, &err);
  EXPECT_TRUE(w) << err;
  return w;
}

vlog::FileLogOptions TextOptions(const std::string& path) {
  vlog::FileLogOptions opt;
  opt.path = path;
  opt.format = "%M";
  return opt;
}

TEST(FileLogWriterTest, RotationAtOpeningTakesFirstFreeNumber) {
  testutil::TempDir dir;
  std::string log = dir / "a.log";
  testutil::WriteFile(log, "old\n");
  testutil::WriteFile(log + ".001", "older\n");
  auto opt = TextOptions(log);
  opt.rotate = true;
  {
    auto w = OpenOrFail(opt);
    ASSERT_TRUE(w);
    w->WriteRecord(Rec("new"));
    w->Close();
  }
  EXPECT_EQ(testutil::ReadFile(log), "new\n");
  EXPECT_EQ(testutil::ReadFile(log + ".001"), "older\n");
  EXPECT_EQ(testutil::ReadFile(log + ".002"), "old\n");

  // Rotation off: the existing file is appended to.
  opt.rotate = false;
  auto w = OpenOrFail(opt);
  w->WriteRecord(Rec("more"));
  EXPECT_EQ(testutil::ReadFile(log), "new\nmore\n");
  EXPECT_FALSE(testutil::Exists(log + ".003"));
}

TEST(FileLogWriterTest, LimitsRotateOrReopen) {
  testutil::TempDir dir;
  // Five records, two per file: the limit is tested before each record.
  auto opt = TextOptions(dir / "lines.log");
  opt.rotate = true;
  opt.max_lines = 2;
  {
    auto w = OpenOrFail(opt);
    for (int i = 1; i <= 5; ++i) w->WriteRecord(Rec("r" + std::to_string(i)));
  }
  EXPECT_EQ(testutil::ReadFile(dir / "lines.log.001"), "r1\nr2\n");
  EXPECT_EQ(testutil::ReadFile(dir / "lines.log.002"), "r3\nr4\n");
  EXPECT_EQ(testutil::ReadFile(dir / "lines.log"), "r5\n");

  // Size counts the bytes written since opening: "abcd\n" reaches 4 bytes.
  opt = TextOptions(dir / "size.log");
  opt.rotate = true;
  opt.max_size = 4;
  {
    auto w = OpenOrFail(opt);
    w->WriteRecord(Rec("abcd"));
    w->WriteRecord(Rec("e"));
    w->WriteRecord(Rec("f"));
  }
  EXPECT_EQ(testutil::ReadFile(dir / "size.log.001"), "abcd\n");
  EXPECT_EQ(testutil::ReadFile(dir / "size.log"), "e\nf\n");

  // Rotation off: a reached limit reopens the same file and restarts the count.
  opt = TextOptions(dir / "same.log");
  opt.max_lines = 1;
  {
    auto w = OpenOrFail(opt);
    for (int i = 1; i <= 3; ++i) w->WriteRecord(Rec("s" + std::to_string(i)));
  }
  EXPECT_EQ(testutil::ReadFile(dir / "same.log"), "s1\ns2\ns3\n");
  EXPECT_FALSE(testutil::Exists(dir / "same.log.001"));
}

TEST(FileLogWriterTest, FailuresAreReportedAndLaterRecordsDropped) {
  testutil::TempDir dir;
  std::string err;
  // A folder where the file is expected.
  auto opt = TextOptions(dir.path());
  EXPECT_FALSE(vlog::FileLogWriter::Open(opt, &err));
  EXPECT_EQ(err.rfind("FileLogWriter(\"" + dir.path() + "\"): open ", 0), 0u) << err;

  // Every number taken: rotation at opening fails.
  std::string log = dir / "full.log";
  testutil::WriteFile(log, "x");
  for (int i = 1; i <= 999; ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", i);
    testutil::WriteFile(log + suffix, "");
  }
  opt = TextOptions(log);
  opt.rotate = true;
  EXPECT_FALSE(vlog::FileLogWriter::Open(opt, &err));
  EXPECT_EQ(err, "FileLogWriter(\"" + log + "\"): Rotate: Cannot find free log number to rename " + log + "\n");

  // The same failure later: reported once, then every record is dropped, even
  // after a number has become free again.
  unlink(log.c_str());
  opt.max_lines = 1;
  auto w = OpenOrFail(opt);
  testing::internal::CaptureStderr();
  w->WriteRecord(Rec("kept"));
  w->WriteRecord(Rec("lost"));
  unlink((log + ".500").c_str());
  w->WriteRecord(Rec("lost too"));
  std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderr_text, "FileLogWriter(\"" + log + "\"): Rotate: Cannot find free log number to rename " + log + "\n");
  EXPECT_EQ(testutil::ReadFile(log), "kept\n");

  // A write that fails (a full device).
  auto full = OpenOrFail(TextOptions("/dev/full"));
  testing::internal::CaptureStderr();
  full->WriteRecord(Rec("a"));
  full->WriteRecord(Rec("b"));
  stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderr_text.rfind("FileLogWriter(\"/dev/full\"): write /dev/full: "), 0u) << stderr_text;
  EXPECT_EQ(stderr_text.find('\n'), stderr_text.size() - 1) << "reported once";
}

TEST(FileLogWriterTest, XmlFileIsWellFormedWithEscapedTexts) {
  testutil::TempDir dir;
  vlog::FileLogOptions opt;
  opt.path = dir / "log.xml";
  opt.xml = true;
  opt.rotate = true;
  opt.max_lines = 2;
  const std::string nasty = "a <b> & \"c\" 'd' </message>";
  {
    auto w = OpenOrFail(opt);
    auto r = Rec(nasty, vlog::Level::ERROR);
    r.source = "Cache<T>::put:3";
    w->WriteRecord(r);
    w->WriteRecord(Rec("two"));
    w->WriteRecord(Rec("three"));  // rotates: the first file gets its closing tag
    w->Close();
  }
  for (const std::string& name : {std::string("log.xml.001"), std::string("log.xml")}) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / name).c_str())) << name << ":\n" << testutil::ReadFile(dir / name);
    pugi::xml_node log = doc.child("log");
    ASSERT_TRUE(log) << name;
    EXPECT_FALSE(std::string(log.attribute("created").value()).empty());
  }
  pugi::xml_document doc;
  doc.load_file((dir / "log.xml.001").c_str());
  pugi::xml_node first = doc.child("log").child("record");
  EXPECT_STREQ(first.attribute("level").value(), "EROR");
  EXPECT_EQ(first.child_value("message"), nasty);
  EXPECT_STREQ(first.child_value("source"), "Cache<T>::put:3");
  EXPECT_FALSE(std::string(first.child_value("timestamp")).empty());
  EXPECT_STREQ(first.next_sibling("record").child_value("message"), "two");
}

// Without rotation an xml file is continued, never given a second root: at a
// reached limit, at a later opening, and after a run that never closed it.
TEST(FileLogWriterTest, XmlFileWithoutRotationKeepsOneRoot) {
  testutil::TempDir dir;
  vlog::FileLogOptions opt;
  opt.path = dir / "log.xml";
  opt.xml = true;
  opt.max_lines = 1;
  auto messages = [&] {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(opt.path.c_str())) << testutil::ReadFile(opt.path);
    std::vector<std::string> out;
    for (pugi::xml_node r : doc.child("log").children("record")) out.push_back(r.child_value("message"));
    return out;
  };
  for (const char* run : {"a", "b"}) {
    auto w = OpenOrFail(opt);
    w->WriteRecord(Rec(std::string(run) + "1"));
    w->WriteRecord(Rec(std::string(run) + "2"));  // reopens the same file
    w->Close();
  }
  EXPECT_EQ(messages(), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  EXPECT_FALSE(testutil::Exists(opt.path + ".001"));

  // A killed run left the element open.
  std::string text = testutil::ReadFile(opt.path);
  testutil::WriteFile(opt.path, text.substr(0, text.rfind("</log>")));
  auto w = OpenOrFail(opt);
  w->WriteRecord(Rec("c1"));
  w->Close();
  EXPECT_EQ(messages(), (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1"}));
}

TEST(SocketLogWriterTest, SendsOneJsonDatagramPerRecord) {
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(rx, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(rx, reinterpret_cast<sockaddr*>(&addr), &len);
  timeval tv{5, 0};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  std::string endpoint = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  std::string err;
  auto w = vlog::SocketLogWriter::Open(endpoint, "udp", &err);
  ASSERT_TRUE(w) << err;
  w->WriteRecord(Rec("hello \"net\"\n", vlog::Level::CRITICAL));
  w->WriteRecord(Rec("second"));

  char buf[2048];
  ssize_t n = recv(rx, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  auto j = nlohmann::json::parse(std::string(buf, static_cast<size_t>(n)));
  EXPECT_EQ(j["Level"], 7);
  EXPECT_EQ(j["Source"], "Foo::bar:7");
  EXPECT_EQ(j["Message"], "hello \"net\"\n");
  std::string created = j["Created"];
  EXPECT_EQ(created.size() >= 20 && created[4] == '-' && created[10] == 'T', true) << created;
  n = recv(rx, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(nlohmann::json::parse(std::string(buf, static_cast<size_t>(n)))["Message"], "second");
  close(rx);

  for (auto [ep, proto] : {std::pair<const char*, const char*>{"127.0.0.1", "udp"}, {"127.0.0.1:9", "sctp"},
                           {"127.0.0.1:notaport", "udp"}}) {
    EXPECT_FALSE(vlog::SocketLogWriter::Open(ep, proto, &err)) << ep;
    EXPECT_EQ(err.rfind("NewSocketLogWriter(\"" + std::string(ep) + "\"): ", 0), 0u) << err;
  }
}

// Writes slowly and records what it got.
class SlowWriter : public vlog::LogWriter {
 public:
  explicit SlowWriter(std::vector<std::string>* out) : out_(out) {}
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    out_->push_back(rec.message);
  }
  void Close() override { out_->push_back("closed"); }

 private:
  std::vector<std::string>* out_;
};

TEST(LogQueueTest, DrainWaitsForEveryRecordInOrder) {
  std::vector<std::string> got;
  vlog::LogQueue queue(std::make_unique<SlowWriter>(&got));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < 50; ++i) queue.Push(Rec(std::to_string(t) + ":" + std::to_string(i)));
    });
  }
  for (auto& th : threads) th.join();
  queue.Drain();
  ASSERT_EQ(got.size(), 200u);  // more than the queue holds: pushers waited
  int next[4] = {0, 0, 0, 0};
  for (const auto& m : got) {
    int t = m[0] - '0';
    EXPECT_EQ(m, std::to_string(t) + ":" + std::to_string(next[t]++));
  }
  queue.Stop();
  EXPECT_EQ(got.back(), "closed");
  queue.Push(Rec("after stop"));
  queue.Drain();
  EXPECT_EQ(got.size(), 201u);
}

// A writer that blocks until opened, as one writing to a pipe nobody reads.
class StalledWriter : public vlog::LogWriter {
 public:
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [this] { return open_; });
    got_.push_back(std::string(vlog::LevelShortName(rec.level)) + " " + rec.message);
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> Got() {
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<std::string> got_;
};

// With the writer stalled and the queue full, a thread that must not wait
// returns at once and its records are counted; a thread that may wait still
// waits. Once the queue drains the count is written, once, before what follows.
TEST(LogQueueTest, FullQueueDropsAndCountsRecordsOfThreadsThatMustNotWait) {
  auto* writer = new StalledWriter;
  vlog::LogQueue queue{std::unique_ptr<vlog::LogWriter>(writer)};
  for (size_t i = 0; i <= vlog::LogQueue::kCapacity; ++i) queue.Push(Rec("r" + std::to_string(i)));  // one taken
  std::atomic<bool> waiterDone{false};
  std::thread waiter([&] {
    queue.Push(Rec("waited"));
    waiterDone = true;
  });
  std::thread io([&] {
    vlog::OutputMustNotWait noWait;
    EXPECT_FALSE(vlog::OutputMayWait());
    // Does not hang: a push that waited would wait for the stalled writer
    // (for ever); 1,000 that do not take well under a millisecond.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) queue.Push(Rec("io"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  });
  io.join();
  EXPECT_TRUE(vlog::OutputMayWait());  // the scope was the other thread's
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waiterDone.load());
  EXPECT_EQ(queue.Dropped(), 1000u);
  writer->Open();
  waiter.join();
  queue.Drain();
  queue.Push(Rec("after"));
  queue.Drain();
  std::vector<std::string> got = writer->Got();
  ASSERT_EQ(got.size(), vlog::LogQueue::kCapacity + 4);
  for (size_t i = 0; i <= vlog::LogQueue::kCapacity; ++i) EXPECT_EQ(got[i], "INFO r" + std::to_string(i));
  // The waiting push lands before or after the queue first drains.
  std::vector<std::string> middle(got.begin() + vlog::LogQueue::kCapacity + 1, got.end() - 1);
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, (std::vector<std::string>{"INFO waited", "WARN 1000 log records dropped"}));
  EXPECT_EQ(got.back(), "INFO after");
  EXPECT_EQ(queue.Dropped(), 0u);
}

}  // namespace
