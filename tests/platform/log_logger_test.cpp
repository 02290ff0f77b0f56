#include <gtest/gtest.h>

#include <mutex>
#include <pugixml.hpp>

#include "platform/log/Log.h"
#include "platform/log/LogConfig.h"
#include "platform/log/Logger.h"
#include "platform/process/Exit.h"
#include "support/TestUtil.h"

namespace {

struct Captured {
  std::mutex mu;  // guards records
  std::vector<vlog::LogRecord> records;
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.message);
    return out;
  }
};

class CaptureWriter : public vlog::LogWriter {
 public:
  explicit CaptureWriter(Captured* c) : c_(c) {}
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::lock_guard<std::mutex> lock(c_->mu);
    c_->records.push_back(rec);
  }

 private:
  Captured* c_;
};

struct Widget {
  static int LogFromMember() {
    LOG_ERROR("from member");
    return __LINE__ - 1;
  }
};

TEST(LoggerTest, LevelsDecideWhichWritersTakeARecord) {
  Captured info, error;
  std::vector<vlog::LogFilter> filters;
  filters.push_back(vlog::MakeFilter("info", vlog::Level::INFO, std::make_unique<CaptureWriter>(&info)));
  filters.push_back(vlog::MakeFilter("error", vlog::Level::ERROR, std::make_unique<CaptureWriter>(&error)));
  vlog::InstallFilters(std::move(filters));

  EXPECT_FALSE(vlog::Enabled(vlog::Level::TRACE));
  EXPECT_TRUE(vlog::Enabled(vlog::Level::INFO));
  LOG_DEBUG("debug");
  LOG_INFO("100% plain");  // a text without arguments is written unchanged
  LOG_WARNINGF("%s=%d", "n", 5);
  int line = Widget::LogFromMember();
  LOG_CRITICALF("%s", std::string(3000, 'x').c_str());  // longer than any fixed buffer
  vlog::Flush();

  EXPECT_EQ(info.Messages(), (std::vector<std::string>{"100% plain", "n=5", "from member", std::string(3000, 'x')}));
  EXPECT_EQ(error.Messages(), (std::vector<std::string>{"from member", std::string(3000, 'x')}));
  {
    std::lock_guard<std::mutex> lock(error.mu);
    EXPECT_EQ(error.records[0].source, "{anonymous}::Widget::LogFromMember:" + std::to_string(line));
    EXPECT_EQ(error.records[0].level, vlog::Level::ERROR);
  }

  // No filter: logging is off.
  vlog::InstallFilters({});
  for (int l = 0; l < 8; ++l) EXPECT_FALSE(vlog::Enabled(static_cast<vlog::Level>(l)));
  LOG_CRITICAL("nobody");
  vlog::Flush();
  EXPECT_EQ(info.Messages().size(), 4u);
}

// A record of more than kRecordMax bytes (source and message) is cut on a
// character boundary and says how many message bytes it left out, whichever
// macro wrote it; a dump written in lines keeps every line.
TEST(LoggerTest, CutsRecordsOverTheLimit) {
  Captured all;
  std::vector<vlog::LogFilter> filters;
  filters.push_back(vlog::MakeFilter("all", vlog::Level::FINEST, std::make_unique<CaptureWriter>(&all)));
  vlog::InstallFilters(std::move(filters));

  const std::string han = "\xE4\xB8\xAD";  // 3 bytes
  std::string wide;
  while (wide.size() < 5000) wide += han;
  const std::string big(16 << 20, 'y');
  LOG_ERROR(std::string(100, 'a'));
  LOG_ERROR(big);
  LOG_ERRORF("open %s: No such file", big.c_str());
  LOG_INFO(wide);
  std::string dump;
  for (int i = 0; i < 2000; ++i) dump += "frame " + std::to_string(i) + "\n";
  vlog::WriteLines(vlog::Level::CRITICAL, "void Dumper()", 7, dump);
  vlog::Flush();
  vlog::InstallFilters({});

  std::lock_guard<std::mutex> lock(all.mu);
  ASSERT_GE(all.records.size(), 5u);
  EXPECT_EQ(all.records[0].message, std::string(100, 'a'));
  for (size_t i = 0; i < all.records.size(); ++i) {
    const vlog::LogRecord& r = all.records[i];
    EXPECT_LE(r.source.size() + r.message.size(), vlog::kRecordMax) << i;
  }
  struct Cut {
    size_t record;
    std::string kept_prefix;  // what the kept part starts with
    size_t input;             // message bytes before the cut
  };
  for (const Cut& c : {Cut{1, "yyyy", big.size()}, Cut{2, "open yyyy", big.size() + 19}, Cut{3, han, wide.size()}}) {
    const std::string& m = all.records[c.record].message;
    const size_t marker = m.rfind("...(record cut, ");
    ASSERT_NE(marker, std::string::npos) << c.record;
    EXPECT_EQ(m.compare(0, c.kept_prefix.size(), c.kept_prefix), 0) << c.record;
    EXPECT_EQ(m.substr(marker), "...(record cut, " + std::to_string(c.input - marker) + " more bytes)") << c.record;
    EXPECT_GT(marker, vlog::kRecordMax - 200) << c.record;  // cut near the limit, not far below
  }
  // The three-byte characters are never split.
  EXPECT_EQ(all.records[3].message.rfind("...(") % 3, 0u);
  // The dump: records of whole lines that together give it back.
  std::string again;
  for (size_t i = 4; i < all.records.size(); ++i) {
    EXPECT_EQ(all.records[i].level, vlog::Level::CRITICAL);
    EXPECT_EQ(all.records[i].message.find("record cut"), std::string::npos);
    again += all.records[i].message + (i + 1 < all.records.size() ? "\n" : "");
  }
  EXPECT_GT(all.records.size(), 6u);
  EXPECT_EQ(again, dump);
}

// Records queued just before the process ends are written, whatever the code.
TEST(LoggerDeathTest, ExitWritesQueuedRecords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs this test again in the child: it finds the
  // parent's folder in the environment.
  std::unique_ptr<testutil::TempDir> own;
  std::string dir;
  if (const char* env = std::getenv("VL_EXIT_TEST_DIR")) {
    dir = env;
  } else {
    own = std::make_unique<testutil::TempDir>();
    dir = own->path();
    setenv("VL_EXIT_TEST_DIR", dir.c_str(), 1);
  }
  testutil::WriteFile(dir + "/conf/logs.xml",
                      "<logging><filter enabled=\"true\"><tag>f</tag><type>file</type><level>DEBUG</level>"
                      "<property name=\"filename\">logs/out.log</property>"
                      "<property name=\"format\">%M</property></filter>"
                      "<filter enabled=\"true\"><tag>x</tag><type>xml</type><level>DEBUG</level>"
                      "<property name=\"filename\">" + dir + "/logs/out.xml</property>"
                      "<property name=\"rotate\">true</property></filter></logging>");
  for (int code : {0, 1, 3}) {
    EXPECT_EXIT(
        {
          vlog::ConfigureLoggingOrExit(dir + "/conf/logs.xml", dir);
          for (int i = 0; i < 500; ++i) LOG_INFOF("record %d", i);
          platform::ExitProcess(code);
        },
        ::testing::ExitedWithCode(code), "");
    std::string text = testutil::ReadFile(dir + "/logs/out.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 500 * (code == 0 ? 1 : code == 1 ? 2 : 3));
    EXPECT_NE(text.find("record 499\n"), std::string::npos);
    // The xml log of this run is closed, so it is a whole document.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir + "/logs/out.xml").c_str())) << testutil::ReadFile(dir + "/logs/out.xml");
    size_t records = 0;
    for (pugi::xml_node r : doc.child("log").children("record")) {
      (void)r;
      ++records;
    }
    EXPECT_EQ(records, 500u);
  }
}

}  // namespace
