// Runs the real executable, copied into a temporary folder, on the paths
// that end before the service starts: the version switch and unusable
// logging configurations.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestUtil.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(testutil::BinaryDir() + "/src/VLService", exe_);
  }
  testutil::RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{exe_};
    argv.insert(argv.end(), args.begin(), args.end());
    return testutil::Run(argv, dir_.path());
  }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    return names;
  }
  testutil::TempDir dir_;
  std::string exe_ = dir_ / "VLService";
  const std::string banner_ = "VLSeverce version=1.0.3.20180404\n";
};

TEST_F(StartupTest, VersionSwitchPrintsVersionAndCreatesNothing) {
  // Even with a configuration that would create a log folder and file.
  testutil::WriteFile(dir_ / "conf/logs.xml",
                      "<l><filter enabled=\"true\"><tag>f</tag><type>file</type><level>DEBUG</level>"
                      "<property name=\"filename\">logs\\v.log</property></filter></l>");
  auto before = Listing();
  testutil::RunResult r = Run({"-version", "install"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1.0.3.20180404\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Listing(), before);
}

TEST_F(StartupTest, OtherFirstArgumentsRunStartUp) {
  // Without conf/logs.xml start-up ends at logging, which shows it ran.
  const std::string want = "LoadConfiguration: Error: Could not open \"" + (dir_ / "conf/logs.xml") +
                           "\" for reading: No such file or directory\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"-Version"}, {"--version"}, {"run", "-version"}, {}}) {
    testutil::RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.out, banner_);
    EXPECT_EQ(r.err, want);
  }
}

TEST_F(StartupTest, ExecutableFolderIsTheResolvedProgramPath) {
  // Started through a symbolic link in another folder (and from a third
  // current folder), the configuration is looked up beside the real file.
  testutil::TempDir other;
  std::string link = other / "VLService";
  ASSERT_EQ(symlink(exe_.c_str(), link.c_str()), 0);
  testutil::RunResult r = testutil::Run({link}, "/");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\"" + (dir_ / "conf/logs.xml") + "\""), std::string::npos) << r.err;
}

TEST_F(StartupTest, UnusableConfigurationsEndWithCodeOne) {
  const std::string conf = dir_ / "conf/logs.xml";
  const std::string E = "LoadConfiguration: Error: ";
  struct Case {
    std::string xml;
    std::string err;
  } cases[] = {
      {"<logging><filter enabled=\"true\"><tag>a</tag><type>console</type><level>info</level></filter></logging>",
       E + "Required child <level> for filter has unknown value in " + conf + ": info\n"},
      {"<logging><filter enabled=\"true\"><tag>a</tag><type>pipe</type><level>INFO</level></filter></logging>",
       E + "Could not load XML configuration in " + conf + ": unknown filter type \"pipe\"\n"},
      {"<logging><filter enabled=\"true\"><type>xml</type><level>INFO</level></filter></logging>",
       E + "Required child <tag> for filter missing in " + conf + "\n"},
      {"<logging><filter enabled=\"true\"><tag>a</tag><type>xml</type><level>INFO</level></filter></logging>",
       E + "Required property \"filename\" for xml filter missing in " + conf + "\n"},
      // A file where the log folder must be created.
      {"<logging><filter enabled=\"true\"><tag>a</tag><type>file</type><level>INFO</level>"
       "<property name=\"filename\">conf/logs.xml/x.log</property></filter></logging>",
       "FileLogWriter(\"" + (dir_ / "conf/logs.xml/x.log") + "\"): mkdir "},
  };
  for (const auto& c : cases) {
    testutil::WriteFile(conf, c.xml);
    testutil::RunResult r = Run({});
    EXPECT_EQ(r.exit_code, 1) << c.xml;
    EXPECT_EQ(r.out, banner_);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  // Not well-formed XML.
  testutil::WriteFile(conf, "<logging><filter enabled=\"true\">");
  testutil::RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind(E + "Could not parse XML configuration in \"" + conf + "\": ", 0), 0u) << r.err;
  // A folder in place of the file opens but cannot be read.
  std::filesystem::remove(conf);
  std::filesystem::create_directory(conf);
  r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, E + "Could not read \"" + conf + "\": Is a directory\n");
}

}  // namespace
