/*
 * Writes logging configurations into a temporary folder, loads them and checks the three parts of
 * the result: the ok flag, the message text and the list of filters. Errors clear ok and leave no
 * filters, while warnings only add to the messages. Loading also acts on the disk, since file
 * filters create, append to or rotate their logs at that moment, so several tests inspect the
 * folder afterwards. Message texts are mostly compared in full, so a change of wording in the
 * loader must be matched here.
 */
#include "platform/log/LogConfig.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// The second argument is the raw attribute text. An empty string therefore leaves the attribute
// out altogether, while enabled="" passes it with an empty value; both must be refused.
std::string Filter(const std::string& body, const std::string& enabled = "enabled=\"true\"") {
  return "<filter " + enabled + ">" + body + "</filter>";
}

std::string Doc(const std::string& filters) { return "<logging>\n" + filters + "\n</logging>\n"; }

class LogConfigTest : public ::testing::Test {
 protected:
  // Each call overwrites the XML but leaves the rest of the folder alone. Logs and folders made by
  // an earlier Load in the same test are still there for the next one, which the rotation and
  // restart tests need.
  vlog::LogConfigResult Load(const std::string& xml) {
    testutil::WriteFile(conf_, xml);
    return vlog::LoadLogConfiguration(conf_, dir_.path());
  }
  // Must stay declared before conf_: members are initialised in declaration order, and conf_ is
  // built from this folder's path.
  testutil::TempDir dir_;
  std::string conf_ = dir_ / "conf/logs.xml";
};

// Problems inside a filter add up, so a missing <level> gives two lines: one for the missing
// element and one because the empty text is not a known level. Disabled filters go through the
// same checks, including those for required properties, and a filename made only of blanks counts
// as missing.
TEST_F(LogConfigTest, UnusableConfigurations) {
  const std::string p = conf_;
  const std::string E = "LoadConfiguration: Error: ";
  struct Case {
    std::string xml;
    std::string want;  // the whole error output
  } cases[] = {
      {"<logging><filter", E + "Could not parse XML configuration in \"" + p + "\": "},
      {"", E + "Could not parse XML configuration in \"" + p + "\": "},
      {Doc(Filter("<tag>a</tag><type>console</type><level>INFO</level>", "")),
       E + "Required attribute enabled for filter missing in " + p + "\n"},
      {Doc(Filter("<tag>a</tag><type>console</type><level>INFO</level>", "enabled=\"\"")),
       E + "Required attribute enabled for filter missing in " + p + "\n"},
      // Every missing element of one filter is reported before the process ends.
      {Doc(Filter("", "")), E + "Required attribute enabled for filter missing in " + p + "\n" + E +
                                "Required child <tag> for filter missing in " + p + "\n" + E +
                                "Required child <type> for filter missing in " + p + "\n" + E +
                                "Required child <level> for filter missing in " + p + "\n" + E +
                                "Required child <level> for filter has unknown value in " + p + ": \n"},
      {Doc(Filter("<tag>a</tag><type>console</type><level>info</level>")),
       E + "Required child <level> for filter has unknown value in " + p + ": info\n"},
      // A disabled filter is checked the same way.
      {Doc(Filter("<tag>a</tag><type>console</type><level>LOUD</level>", "enabled=\"false\"")),
       E + "Required child <level> for filter has unknown value in " + p + ": LOUD\n"},
      {Doc(Filter("<tag>a</tag><type>syslog</type><level>INFO</level>")),
       E + "Could not load XML configuration in " + p + ": unknown filter type \"syslog\"\n"},
      {Doc(Filter("<tag>a</tag><type>file</type><level>INFO</level>")),
       E + "Required property \"filename\" for file filter missing in " + p + "\n"},
      {Doc(Filter("<tag>a</tag><type>xml</type><level>INFO</level><property name=\"filename\"> \r\n</property>")),
       E + "Required property \"filename\" for xml filter missing in " + p + "\n"},
      {Doc(Filter("<tag>a</tag><type>socket</type><level>INFO</level>", "enabled=\"false\"")),
       E + "Required property \"endpoint\" for file filter missing in " + p + "\n"},
  };
  for (const auto& c : cases) {
    vlog::LogConfigResult r = Load(c.xml);
    EXPECT_FALSE(r.ok) << c.xml;
    // A want that ends in a newline is the complete output. The two XML syntax cases stop before
    // the parser's own description of the error, so only their beginning is compared.
    if (c.want.back() == '\n') {
      EXPECT_EQ(r.messages, c.want) << c.xml;
    } else {
      EXPECT_EQ(r.messages.rfind(c.want, 0), 0u) << r.messages;
    }
    EXPECT_TRUE(r.filters.empty());
  }
}

TEST_F(LogConfigTest, UnopenableAndUnreadableFiles) {
  vlog::LogConfigResult r = vlog::LoadLogConfiguration(dir_ / "missing.xml", dir_.path());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, "LoadConfiguration: Error: Could not open \"" + (dir_ / "missing.xml") +
                            "\" for reading: No such file or directory\n");
  // A folder can be opened for reading on Linux and fails only at the first read, so this reaches
  // the "Could not read" message and not the "Could not open" one.
  mkdir((dir_ / "folder.xml").c_str(), 0755);
  r = vlog::LoadLogConfiguration(dir_ / "folder.xml", dir_.path());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, "LoadConfiguration: Error: Could not read \"" + (dir_ / "folder.xml") + "\": Is a directory\n");
}

TEST_F(LogConfigTest, UnknownPropertiesWarnAndLoadingGoesOn) {
  const std::string W = "LoadConfiguration: Warning: Unknown property ";
  vlog::LogConfigResult r = Load(Doc(
      Filter("<tag>c</tag><type>console</type><level>INFO</level><property name=\"format\">%M</property>") +
      Filter("<tag>f</tag><type>file</type><level>INFO</level><property name=\"filename\">a.log</property>"
             "<property name=\"maxrecords\">5</property>") +
      Filter("<tag>x</tag><type>xml</type><level>INFO</level><property name=\"filename\">b.xml</property>"
             "<property name=\"maxlines\">5</property>", "enabled=\"false\"") +
      Filter("<tag>s</tag><type>socket</type><level>INFO</level><property name=\"endpoint\">127.0.0.1:9</property>"
             "<property name=\"colour\">red</property>", "enabled=\"false\"")));
  // Four warnings are expected in document order, two of them from the disabled filters x and s.
  // Only c and f end up in the result.
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.messages, W + "\"format\" for console filter in " + conf_ + "\n" + W + "\"maxrecords\" for file filter in " +
                            conf_ + "\n" + W + "\"maxlines\" for xml filter in " + conf_ + "\n" + W +
                            "\"colour\" for file filter in " + conf_ + "\n");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].tag, "c");
  EXPECT_EQ(r.filters[1].tag, "f");
}

TEST_F(LogConfigTest, FileNamesBelowTheExecutableFolder) {
  // Either separator names a sub-folder, which is created; values are trimmed.
  vlog::LogConfigResult r = Load(Doc(
      Filter("<tag>a</tag><type>file</type><level>DEBUG</level><property name=\"filename\"> top.log\r\n</property>") +
      Filter("<tag>b</tag><type>file</type><level>DEBUG</level><property name=\"filename\">logs\\b\\b.log</property>") +
      Filter("<tag>c</tag><type>file</type><level>DEBUG</level><property name=\"filename\">logs/c.log</property>") +
      Filter("<tag>d</tag><type>file</type><level>DEBUG</level><property name=\"filename\">off/d.log</property>",
             "enabled=\"false\"")));
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.messages, "");
  EXPECT_EQ(r.filters.size(), 3u);
  // Nothing has been logged yet: the files exist because loading an enabled file filter opens its
  // log at once.
  EXPECT_TRUE(testutil::Exists(dir_ / "top.log"));
  EXPECT_TRUE(testutil::Exists(dir_ / "logs/b/b.log"));
  EXPECT_TRUE(testutil::Exists(dir_ / "logs/c.log"));
  EXPECT_FALSE(testutil::Exists(dir_ / "off"));  // a disabled filter creates nothing

  // A file where the folder is expected ends loading.
  testutil::WriteFile(dir_ / "blocked", "");
  r = Load(Doc(Filter("<tag>a</tag><type>file</type><level>DEBUG</level><property name=\"filename\">blocked\\x.log</property>")));
  EXPECT_FALSE(r.ok);
  // The configured name was "blocked\x.log"; the message shows the path after the backslash was
  // turned into a slash and the base folder put in front.
  EXPECT_EQ(r.messages.rfind("FileLogWriter(\"" + (dir_ / "blocked/x.log") + "\"): ", 0), 0u) << r.messages;
  // So does a folder where the file is expected.
  r = Load(Doc(Filter("<tag>a</tag><type>file</type><level>DEBUG</level><property name=\"filename\">logs</property>")));
  EXPECT_FALSE(r.ok);
  // "logs" is a folder because the first load of this test created it for b.log and c.log. The
  // message continues with "open ", so the failing step is opening the file and not making its
  // folder.
  EXPECT_EQ(r.messages.rfind("FileLogWriter(\"" + (dir_ / "logs") + "\"): open ", 0), 0u) << r.messages;
}

TEST_F(LogConfigTest, RotateMovesTheFileAtEveryLoad) {
  std::string xml = Doc(Filter(
      "<tag>f</tag><type>file</type><level>DEBUG</level><property name=\"filename\">v.log</property>"
      "<property name=\"rotate\">true</property>"));
  // The first load moves this file to v.log.001 and starts a new v.log; the second load moves that
  // one to v.log.002.
  testutil::WriteFile(dir_ / "v.log", "run0\n");
  for (const char* moved : {"v.log.001", "v.log.002"}) {
    // The result is local to the loop, so the filters of one load are gone before the next load
    // starts.
    vlog::LogConfigResult r = Load(xml);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_TRUE(testutil::Exists(dir_ / moved)) << moved;
  }
  // The oldest log keeps the lowest number: a later rotation takes the next free number and does
  // not shift or overwrite earlier files.
  EXPECT_EQ(testutil::ReadFile(dir_ / "v.log.001"), "run0\n");
}

// The configuration staged with the service: usable, and a restart appends to
// the same log instead of leaving a numbered file behind (999 of them would
// stop the service from starting).
TEST_F(LogConfigTest, StagedDefaultKeepsOneLogAcrossStarts) {
  // The configuration is read from the source tree but loaded from the temporary folder, so its
  // relative log names end up there and not in the source tree.
  const std::string xml = testutil::ReadFile(testutil::SourceDir() + "/conf/logs.xml");
  for (int start = 0; start < 3; ++start) {
    vlog::LogConfigResult r = Load(xml);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.messages, "");
    // Tied to conf/logs.xml: enabling, disabling or adding a filter there changes this count.
    EXPECT_EQ(r.filters.size(), 2u);
  }
  EXPECT_TRUE(testutil::Exists(dir_ / "logs/VLService.log"));
  EXPECT_FALSE(testutil::Exists(dir_ / "logs/VLService.log.001"));
}

TEST_F(LogConfigTest, TagsReplaceDisabledAndUnreachableFiltersAreLeftOut) {
  // Five filters go in and two come out. The second t replaces the first, u is disabled, s cannot
  // create its writer, and v stays because "yes" enables a filter too.
  vlog::LogConfigResult r = Load(Doc(
      Filter("<tag>t</tag><type>console</type><level>DEBUG</level>") +
      Filter("<tag>t</tag><type>console</type><level>ERROR</level>") +
      Filter("<tag>u</tag><type>console</type><level>DEBUG</level>", "enabled=\"false\"") +
      Filter("<tag>s</tag><type>socket</type><level>DEBUG</level><property name=\"endpoint\">127.0.0.1:9</property>"
             "<property name=\"protocol\">carrier-pigeon</property>") +
      Filter("<tag>v</tag><type>console</type><level>FINEST</level>", "enabled=\"yes\"")));
  // A socket writer that cannot be created only leaves a message and drops its filter, whereas a
  // file writer that cannot open its file makes the whole load fail.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages.rfind("NewSocketLogWriter(\"127.0.0.1:9\"): ", 0), 0u) << r.messages;
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].tag, "t");
  // ERROR and not DEBUG shows that the later filter with the same tag won.
  EXPECT_EQ(r.filters[0].level, vlog::Level::ERROR);
  EXPECT_EQ(r.filters[1].tag, "v");

  // A document whose only filter is disabled leaves no writer at all.
  r = Load(Doc(Filter("<tag>t</tag><type>console</type><level>DEBUG</level>", "enabled=\"false\"")));
  // Having no filters is a valid outcome, not an error.
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.filters.empty());
  EXPECT_EQ(r.messages, "");
}

}  // namespace
