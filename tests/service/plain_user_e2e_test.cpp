// The staged service as its installed unit runs it for a user: uid 65534,
// CAP_NET_BIND_SERVICE and nothing more (setpriv), in a private network
// namespace. And every system call that it and its tools make through a
// whole run, held against the unit's filter.
//
// The syscall test is meant to be rerun whenever the import or the tools
// change:  ctest --test-dir build -R PlainUserEndToEndTest.EveryCall
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/service/SystemdUnit.h"
#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

// A stage, media to import and a home folder, all uid 65534's (as install
// leaves what the service writes), below a folder that user may pass.
struct PlainStage {
  testutil::TempDir dir;
  std::string stage = dir / "stage";
  std::string home = dir / "home";

  bool Make(bool empty_folders) {
    EXPECT_EQ(testutil::Run({"chmod", "0755", dir.path()}).exit_code, 0);
    testutil::StageOptions options;
    options.metadata_library = true;
    if (!testutil::StageService(stage, options)) return false;
    if (empty_folders) testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: \nUploadPath: \n");
    testutil::WriteFile(home + "/.keep", "");
    const std::string media = stage + "/media";
    testutil::WriteFile(media + "/.keep", "");
    bool ok = testutil::MakeJpeg(media + "/photo1.jpg", 640, 480) && testutil::MakeJpeg(media + "/photo2.jpg", 320, 240) &&
              testutil::MakeVideo(media + "/clip.mp4", 1.0, 64, 48) &&
              testutil::MakeDng(media + "/raw.dng", media + "/photo2.jpg");
    EXPECT_TRUE(ok) << "media";
    EXPECT_EQ(testutil::Run({"chown", "-R", "65534:65534", dir.path()}).exit_code, 0);
    return ok;
  }

  testutil::RunResult Drive(const std::string& gen, const std::vector<std::string>& more) {
    std::vector<std::string> argv = {testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                                     testutil::SourceDir() + "/tests/service/plain_user_e2e_client.py", gen, stage,
                                     home};
    argv.insert(argv.end(), more.begin(), more.end());
    return testutil::Run(argv);
  }

  std::string Diagnostics(const std::string& run) {
    std::string log = testutil::ReadFile(stage + "/run.log");
    if (log.size() > 6000) log = log.substr(log.size() - 6000);
    return "\n--- " + run + ".stderr\n" + testutil::ReadFile(stage + "/" + run + ".stderr") + "\n--- run.log\n" + log;
  }
};

bool CanRun() { return ::geteuid() == 0 && testutil::Exists("/usr/bin/setpriv"); }

TEST(PlainUserEndToEndTest, BindsThePhonePortWithOnlyThatCapability) {
  if (!CanRun()) GTEST_SKIP() << "needs root and setpriv";
  PlainStage s;
  ASSERT_TRUE(s.Make(/*empty_folders=*/true));
  const std::string gen = testutil::GeneratePythonRpc("rpc-py-plain-user");
  ASSERT_FALSE(gen.empty());
  testutil::RunResult r = s.Drive(gen, {"plain"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << s.Diagnostics("plain");
  EXPECT_NE(r.out.find("plain scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

// Every name in `group` of `systemd-analyze syscall-filter`, nested groups expanded.
void ExpandGroup(const std::string& group, std::set<std::string>* names, std::set<std::string>* seen) {
  if (!seen->insert(group).second) return;
  testutil::RunResult r = testutil::Run({"/usr/bin/systemd-analyze", "syscall-filter", group});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || (line[0] != ' ' && line[0] != '\t')) continue;  // the group's own name
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string name = line.substr(start, line.find_last_not_of(" \t") + 1 - start);
    if (name[0] == '@') {
      ExpandGroup(name, names, seen);
    } else {
      names->insert(name);
    }
  }
}

// The calls the unit adds by name beyond @system-service.
std::set<std::string> UnitExtras() {
  std::set<std::string> out;
  std::istringstream in(platform::UnitExtraSyscallLines());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SystemCallFilter=", 0) != 0) continue;
    std::istringstream words(line.substr(17));
    for (std::string w; words >> w;) out.insert(w);
  }
  return out;
}

TEST(PlainUserEndToEndTest, EveryCallIsAllowedByTheUnitsFilter) {
  if (!CanRun()) GTEST_SKIP() << "needs root and setpriv";
  if (!testutil::Exists("/usr/bin/strace") || !testutil::Exists("/usr/bin/systemd-analyze")) {
    GTEST_SKIP() << "needs strace and systemd-analyze";
  }
  std::set<std::string> allowed, seen;
  ExpandGroup("@system-service", &allowed, &seen);
  ASSERT_GT(allowed.size(), 100u);
  const std::set<std::string> extras = UnitExtras();
  allowed.insert(extras.begin(), extras.end());

  PlainStage s;
  ASSERT_TRUE(s.Make(/*empty_folders=*/false));
  const std::string gen = testutil::GeneratePythonRpc("rpc-py-plain-syscalls");
  ASSERT_FALSE(gen.empty());
  const std::string trace = s.dir / "trace";
  testutil::RunResult r = s.Drive(gen, {"syscalls", trace});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << s.Diagnostics("syscalls");
  std::printf("%s", r.out.c_str());

  // "PID name(...", "PID <... name resumed>".
  const std::regex call(R"(^\d+\s+(?:<\.\.\. )?([a-z_][a-z0-9_]*)(?:\(| resumed>))");
  std::set<std::string> used;
  std::istringstream in(testutil::ReadFile(trace));
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    std::smatch m;
    if (std::regex_search(line, m, call)) used.insert(m[1]);
  }
  ASSERT_GT(used.size(), 30u) << "the trace (" << lines << " lines) holds too few calls";
  std::string missing, all;
  for (const std::string& name : used) {
    all += " " + name;
    if (!allowed.count(name)) missing += " " + name;
  }
  std::printf("system calls used (%zu):%s\n", used.size(), all.c_str());
  EXPECT_TRUE(missing.empty()) << "system calls outside @system-service and the unit's own list:" << missing
                               << "\nadd each to kExtraSyscalls in src/platform/service/SystemdUnit.cpp, saying why";
  // A call the unit adds but the run never made is worth a look, not a failure:
  // it may come from a path this run does not take.
  for (const std::string& name : extras) {
    if (!used.count(name)) std::printf("allowed by name but not seen in this run: %s\n", name.c_str());
  }
}

}  // namespace
