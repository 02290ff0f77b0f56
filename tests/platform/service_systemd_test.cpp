/*
 * Exercises the systemd side of the service: the unit text, the install, start, stop and uninstall
 * commands, and the run cycle. Most of it goes through Fixture, which joins a Service to a
 * temporary unit folder, a fake systemctl that records commands and a handler that records events.
 * Tests prepare the fake's answers, call one operation and compare the exact command list with
 * what is left on disk. Where systemd-analyze is installed, the generated unit is also judged by
 * systemd itself. The last tests cover control group matching, error lines and the real program
 * runner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/service/Interactive.h"
#include "platform/service/Service.h"
#include "platform/service/SystemdUnit.h"
#include "support/ServiceFakes.h"
#include "support/TestUtil.h"

namespace {

using Commands = std::vector<std::string>;

// Tests that need an account copy this and set user and group on the copy; used as it stands, it
// gives a unit without User= or Group= lines, as the install test expects.
const platform::ServiceConfig kConfig{"VLService", "VelmoraService", "This is an Service for Velmora.", "", ""};

// Start and Stop note that they were called and return the error preset by the test; a default
// Error means success. Fixture's wait function writes to the same events list, so the list shows
// the order of all three.
class RecordingHandler : public platform::ServiceHandler {
 public:
  Error Start(platform::Service&) override {
    events.push_back("start");
    return start_error;
  }
  Error Stop(platform::Service&) override {
    events.push_back("stop");
    return stop_error;
  }
  std::vector<std::string> events;
  Error start_error, stop_error;
};

// A service over a temporary unit folder and the fake systemctl.
struct Fixture {
  // Order matters: unit is built from dir, so dir must be declared before it. The service is
  // declared after the handler it points to and is therefore destroyed before it.
  testutil::TempDir dir;
  std::shared_ptr<testutil::FakeSystemctl> fake = std::make_shared<testutil::FakeSystemctl>();
  RecordingHandler handler;
  std::unique_ptr<platform::Service> service;
  std::string unit = dir / "VLService.service";  // where the default unit folder puts it

  // `unit_subdir`: the unit folder below the temporary folder, else that folder itself.
  explicit Fixture(std::string executable = "/opt/velmora/VLService", std::string unit_subdir = "") {
    platform::ServiceEnv env;
    env.unit_dir = unit_subdir.empty() ? dir.path() : dir / unit_subdir;
    // The fixture keeps its own pointer to the runner so that tests can set answers and read the
    // recorded commands after the service has taken the environment.
    env.runner = fake;
    env.executable = std::move(executable);
    env.interactive = [] { return true; };
    // Stands in for waiting on a signal, so Run returns at once. It captures this, which ties the
    // service to the fixture's address.
    env.wait_for_stop = [this] {
      handler.events.push_back("wait");
      return 15;
    };
    // Short times keep the polling tests quick; the 200 ms bound also appears in the message that
    // the stop test expects.
    env.poll_interval = std::chrono::milliseconds(1);
    env.stop_timeout = std::chrono::milliseconds(200);
    Error err = platform::Service::New(&handler, kConfig, env, &service);
    EXPECT_FALSE(err) << err.message();
  }
  // Looks in the default unit folder, whatever unit_subdir was given.
  bool UnitExists() const { return testutil::Exists(unit); }
};

TEST(ServiceSystemd, InstallWritesEnablesAndStarts) {
  Fixture f("/opt/my photos/VLService");
  ASSERT_FALSE(f.service->Install()) << f.service->Install().message();
  // The whole file is compared, so a key added, dropped or moved in the unit text must be changed
  // here too. The extra system call lines are taken from the code under test and so are not pinned
  // by this comparison. ExecStart is quoted because the path holds a space.
  EXPECT_EQ(testutil::ReadFile(f.unit),
            "[Unit]\n"
            "Description=VelmoraService\n"
            "X-Description=This is an Service for Velmora.\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=\"/opt/my photos/VLService\"\n"
            "SyslogIdentifier=VLService\n"
            "NoNewPrivileges=yes\n"
            "PrivateTmp=yes\n"
            "UMask=0077\n"
            "ProtectSystem=full\n"
            "PrivateDevices=yes\n"
            "ProtectKernelTunables=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectKernelLogs=yes\n"
            "ProtectControlGroups=yes\n"
            "ProtectClock=yes\n"
            "ProtectHostname=yes\n"
            "RestrictNamespaces=yes\n"
            "LockPersonality=yes\n"
            "RestrictRealtime=yes\n"
            "RestrictSUIDSGID=yes\n"
            "SystemCallArchitectures=native\n"
            "PrivateMounts=yes\n"
            "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n"
            "SystemCallFilter=@system-service\n" +
            platform::UnitExtraSyscallLines() +
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  struct stat st;
  ASSERT_EQ(stat(f.unit.c_str(), &st), 0);
  // The text asks for UMask=0077 for the service, but the unit file itself must be readable by
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_FALSE(f.service->Start());
  // Install ends with enable; the start command comes from the separate Start call.
  EXPECT_EQ(f.fake->calls(), (Commands{"/usr/bin/systemctl daemon-reload",
                                       "/usr/bin/systemctl enable VLService.service",
                                       "/usr/bin/systemctl start VLService.service"}));
  // The folder holds the unit and nothing left over from writing it.
  EXPECT_EQ(testutil::Run({"ls", "-A", f.dir.path()}).out, "VLService.service\n");
}

TEST(ServiceSystemd, ExecWordEscapesWhatSystemdWouldExpand) {
  // Two treatments are combined. Percent signs, dollar signs and backslashes are doubled wherever
  // they stand, and a word with a space or a quote is wrapped in double quotes. A backslash alone
  // brings no quotes, and a single quote inside the wrapping stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/vl/VLService", "/opt/vl/VLService"},
      {"/opt/a b/VLService", "\"/opt/a b/VLService\""},
      {"/opt/100%/VLService", "/opt/100%%/VLService"},
      {"/opt/$HOME/VLService", "/opt/$$HOME/VLService"},
      {"/opt/back\\slash/VLService", "/opt/back\\\\slash/VLService"},
      {"/opt/say \"hi\"/VLService", "\"/opt/say \\\"hi\\\"/VLService\""},
      {"/opt/it's/VLService", "\"/opt/it's/VLService\""},
  };
  for (const auto& [path, word] : cases) EXPECT_EQ(platform::UnitExecWord(path), word) << path;
}

// The unit as systemd itself reads it: every key known, the user real.
TEST(ServiceSystemd, UnitPassesSystemdsOwnCheck) {
  const std::string analyze = "/usr/bin/systemd-analyze";
  if (!testutil::Exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
  struct Case {
    std::string user, group;
    std::string account_lines;
  } cases[] = {
      {"daemon", "daemon", "User=daemon\nGroup=daemon\n"},
      {"root", "root", "User=root\nGroup=root\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    testutil::TempDir dir;
    // ExecStart must name a program that exists.
    const std::string exe = dir / "my photos/VLService";
    testutil::WriteFile(exe, "#!/bin/sh\n");
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    platform::ServiceConfig config = kConfig;
    config.user = c.user;
    config.group = c.group;
    std::string text;
    ASSERT_FALSE(platform::SystemdUnitText(config, exe, &text));
    // The match runs from Type= to ExecStart=, so it also proves that the account lines sit
    // between the two with nothing else among them.
    EXPECT_NE(text.find("[Service]\nType=simple\n" + c.account_lines + "ExecStart="), std::string::npos) << text;
    for (const char* line : {"\nNoNewPrivileges=yes\n", "\nPrivateTmp=yes\n", "\nUMask=0077\n"}) {
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Imports read, rename and delete files in the user's folders; the
    // thumbnail worker count reads /proc/meminfo.
    for (const char* absent : {"ProtectHome", "ProtectSystem=strict", "ProcSubset"}) {
      EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // A user's service binds the phone port and holds nothing more; root keeps its powers.
    const bool user_service = c.user != "root";
    for (const char* line : {"\nAmbientCapabilities=CAP_NET_BIND_SERVICE\n", "\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"}) {
      // Compares presence with expectation in one go: both lines must be there for daemon and both
      // must be missing for root.
      EXPECT_EQ(text.find(line) != std::string::npos, user_service) << line;
    }
    const std::string unit = dir / "VLService.service";
    testutil::WriteFile(unit, text);
    testutil::RunResult r = testutil::Run({analyze, "verify", unit});
    // It exits 0 even on an unknown key: the output is the check.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
  // Names that would be more than a name in a unit file are refused.
  for (const char* bad : {"ann\nExecStartPre=/bin/evil", "an n", "%n", "-x", ""}) {
    platform::ServiceConfig config = kConfig;
    config.user = bad;
    config.group = "daemon";
    std::string text;
    EXPECT_TRUE(platform::SystemdUnitText(config, "/opt/vl/VLService", &text)) << bad;
  }
}

// The overall exposure that systemd rates the unit of a user's service with.
TEST(ServiceSystemd, UsersUnitExposureIsAtMostTwoAndAHalf) {
  const std::string analyze = "/usr/bin/systemd-analyze";
  if (!testutil::Exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
  testutil::TempDir dir;
  const std::string exe = dir / "VLService";
  testutil::WriteFile(exe, "#!/bin/sh\n");
  ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
  platform::ServiceConfig config = kConfig;
  config.user = "daemon";
  config.group = "daemon";
  std::string text;
  ASSERT_FALSE(platform::SystemdUnitText(config, exe, &text));
  const std::string unit = dir / "VLService.service";
  testutil::WriteFile(unit, text);
  // With --offline=yes the unit file is rated directly, without asking a running service manager
  // about a loaded unit.
  testutil::RunResult r = testutil::Run({analyze, "security", "--offline=yes", unit});
  std::smatch m;
  // The level is cut out of the printed summary, so a changed wording there fails here with the
  // whole output shown.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Overall exposure level for VLService.service: ([0-9.]+)")))
      << r.out << r.err;
  const double exposure = std::stod(m[1]);
  std::printf("exposure of the user's unit: %s\n", m[1].str().c_str());
  EXPECT_LE(exposure, 2.5) << r.out;
}

// ProtectSystem=full makes /usr, /boot, /efi and /etc read-only: an
// executable's folder there gets its four writable folders back, and only there.
TEST(ServiceSystemd, FolderBelowReadOnlySystemGetsItsWritableFolders) {
  // The folder is matched by whole path parts: /usrlocal is not below /usr and gets no line. The
  // leading "-" tells systemd to ignore a path that does not exist, and it goes outside the quotes
  // when a folder needs them. Percent signs are doubled as in ExecStart.
  const struct {
    std::string executable;
    std::string line;  // empty: no ReadWritePaths line
  } cases[] = {
      {"/opt/vl/VLService", ""},
      {"/home/ann/vl/VLService", ""},
      {"/usrlocal/VLService", ""},
      {"/usr/local/velmora/VLService",
       "ReadWritePaths=-/usr/local/velmora/conf -/usr/local/velmora/dat -/usr/local/velmora/logs "
       "-/usr/local/velmora/dfile\n"},
      {"/etc/vl/VLService", "ReadWritePaths=-/etc/vl/conf -/etc/vl/dat -/etc/vl/logs -/etc/vl/dfile\n"},
      {"/boot/VLService", "ReadWritePaths=-/boot/conf -/boot/dat -/boot/logs -/boot/dfile\n"},
      {"/usr/my 100%/VLService",
       "ReadWritePaths=-\"/usr/my 100%%/conf\" -\"/usr/my 100%%/dat\" -\"/usr/my 100%%/logs\" "
       "-\"/usr/my 100%%/dfile\"\n"},
  };
  for (const auto& c : cases) {
    platform::ServiceConfig config = kConfig;
    config.user = "daemon";
    config.group = "daemon";
    std::string text;
    ASSERT_FALSE(platform::SystemdUnitText(config, c.executable, &text)) << c.executable;
    if (c.line.empty()) {
      EXPECT_EQ(text.find("ReadWritePaths"), std::string::npos) << c.executable;
    } else {
      // The leading "\n" makes sure that the setting begins a line of its own.
      EXPECT_NE(text.find("\n" + c.line), std::string::npos) << text;
    }
  }
}

TEST(ServiceSystemd, InstallFailuresLeaveNoUnitBehind) {
  struct Case {
    const char* name;
    std::string executable;
    std::string unit_subdir;
    std::function<void(Fixture&)> setup;
    std::string error;
    Commands commands;
  };
  // What must be taken back depends on how far Install got. When enable fails, systemd has already
  // loaded the unit, so a second daemon-reload follows the removal. When the first daemon-reload
  // fails there is no second one. The cases with an unusable path or folder stop before systemctl
  // is called at all, hence their empty lists.
  const std::vector<Case> cases = {
      {"daemon-reload fails", "/opt/vl/VLService", "",
       [](Fixture& f) { f.fake->SetExit("daemon-reload", 1); },
       "systemctl daemon-reload failed: exit status 1", {"daemon-reload"}},
      {"enable fails", "/opt/vl/VLService", "",
       [](Fixture& f) { f.fake->SetExit("enable VLService.service", 1); },
       "systemctl enable VLService.service failed: exit status 1",
       {"daemon-reload", "enable VLService.service", "daemon-reload"}},
      {"systemctl cannot run", "/opt/vl/VLService", "",
       [](Fixture& f) { f.fake->FailToRun("daemon-reload"); },
       "start /usr/bin/systemctl: No such file or directory", {"daemon-reload"}},
      {"unit folder is a file", "/opt/vl/VLService", "file/sub",
       [](Fixture& f) { testutil::WriteFile(f.dir / "file", "x"); },
       "/file/sub/VLService.service.", {}},
      {"relative executable", "VLService", "", nullptr,
       "executable path \"VLService\" is not absolute", {}},
      {"line break in the path", "/opt/vl\nExecStartPre=/bin/evil/VLService", "", nullptr,
       "executable path holds a control character and cannot be written to a unit file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.executable, c.unit_subdir);
    // Cases without preparation hold nullptr, and calling an empty std::function would throw.
    if (c.setup) c.setup(f);
    Error err = f.service->Install();
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find(c.error), std::string::npos) << err.message();
    // Commands() lists the arguments without the program path, unlike calls(), which the install
    // test compares in full.
    EXPECT_EQ(f.fake->Commands(), c.commands);
    EXPECT_FALSE(f.UnitExists());
  }
}

TEST(ServiceSystemd, InstallOverAnExistingUnitKeepsIt) {
  Fixture f;
  testutil::WriteFile(f.unit, "[Unit]\nDescription=mine\n");
  Error err = f.service->Install();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "service VLService already exists");
  EXPECT_EQ(testutil::ReadFile(f.unit), "[Unit]\nDescription=mine\n");
  // The existing unit is noticed before systemctl is involved, so a service that someone else set
  // up is neither overwritten nor reloaded.
  EXPECT_TRUE(f.fake->calls().empty());
}

TEST(ServiceSystemd, UninstallDisablesDeletesAndReloads) {
  Fixture f;
  ASSERT_FALSE(f.service->Install());
  ASSERT_FALSE(f.service->Uninstall());
  EXPECT_FALSE(f.UnitExists());
  // The first two commands belong to Install. Disable comes before the reload, which lets systemd
  // forget the deleted unit.
  EXPECT_EQ(f.fake->Commands(), (Commands{"daemon-reload", "enable VLService.service",
                                          "disable VLService.service", "daemon-reload"}));

  // A second uninstall finds nothing and runs nothing.
  size_t before = f.fake->calls().size();
  Error err = f.service->Uninstall();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "service VLService is not installed");
  EXPECT_EQ(f.fake->calls().size(), before);

  // A failed disable keeps the unit, so the registration is never half gone.
  ASSERT_FALSE(f.service->Install());
  // The failure is set after the second Install, so that the unit is there to be kept.
  f.fake->SetExit("disable VLService.service", 1);
  err = f.service->Uninstall();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "systemctl disable VLService.service failed: exit status 1");
  EXPECT_TRUE(f.UnitExists());
}

TEST(ServiceSystemd, StopChecksTheStateThenPollsUntilStopped) {
  struct Case {
    const char* name;
    bool installed;
    bool active;
    int stop_lag;            // is-active answers "active" this often after the stop
    std::string fails;       // this command exits with status 1
    std::string error;
    Commands commands;
  };
  const std::string q = "is-active --quiet VLService.service";
  const std::string stop = "stop VLService.service";
  // In the running case the first query finds the unit active and stop is sent. With a lag of 2
  // the next two queries still say active and the third ends the wait, giving q, stop, q, q, q. A
  // failed stop is not followed by polling. Exit status 1 from the query counts as an error, not
  // as "not running".
  const std::vector<Case> cases = {
      {"running", true, true, 2, "", "", {q, stop, q, q, q}},
      {"not running", true, false, 0, "", "service VLService is not running", {q}},
      {"not installed", false, false, 0, "", "service VLService is not installed", {}},
      {"stop fails", true, true, 0, stop, "systemctl stop VLService.service failed: exit status 1",
       {q, stop}},
      {"state cannot be read", true, true, 0, q,
       "systemctl is-active --quiet VLService.service failed: exit status 1", {q}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Being installed is decided by the file's presence; its content plays no part here.
    if (c.installed) testutil::WriteFile(f.unit, "unit");
    f.fake->SetActive(c.active);
    f.fake->SetStopLag(c.stop_lag);
    if (!c.fails.empty()) f.fake->SetExit(c.fails, 1);
    Error err = f.service->Stop();
    // An empty expected text means success, as an Error without a failure has an empty message.
    EXPECT_EQ(err.message(), c.error);
    EXPECT_EQ(f.fake->Commands(), c.commands);
  }

  // A unit that never leaves the active state ends the wait at the bound.
  Fixture f;
  testutil::WriteFile(f.unit, "unit");
  f.fake->SetActive(true);
  // At one poll a millisecond this lag cannot be used up within the 200 ms bound, so the time
  // limit has to end the wait.
  f.fake->SetStopLag(1 << 30);
  Error err = f.service->Stop();
  EXPECT_EQ(err.message(), "service VLService did not stop within 200 ms");
  // More than three calls means the first query, the stop and at least two polls, so the wait did
  // repeat its question.
  EXPECT_GT(f.fake->calls().size(), 3u);
}

// Run calls the handler directly and never goes through systemctl. A failed start ends it at once,
// with neither wait nor stop, and its error is returned. An error from stop is returned after the
// full cycle.
TEST(ServiceSystemd, RunStartsWaitsAndStops) {
  {
    Fixture f;
    EXPECT_FALSE(f.service->Run());
    EXPECT_EQ(f.handler.events, (std::vector<std::string>{"start", "wait", "stop"}));
    EXPECT_TRUE(f.fake->calls().empty());
  }
  {
    Fixture f;
    f.handler.start_error = Error("no start");
    EXPECT_EQ(f.service->Run().message(), "no start");
    EXPECT_EQ(f.handler.events, (std::vector<std::string>{"start"}));
  }
  {
    Fixture f;
    f.handler.stop_error = Error("no stop");
    EXPECT_EQ(f.service->Run().message(), "no stop");
    EXPECT_EQ(f.handler.events, (std::vector<std::string>{"start", "wait", "stop"}));
  }
}

// The name becomes a file name in the unit folder, so separators, spaces, line breaks and the
// empty name are refused. On refusal the caller's pointer stays null.
TEST(ServiceSystemd, NewRefusesNamesThatCannotNameAUnit) {
  RecordingHandler handler;
  for (const char* name : {"", "VL Service", "../VLService", "VL/Service", "VL\nService"}) {
    std::unique_ptr<platform::Service> s;
    platform::ServiceConfig config = kConfig;
    config.name = name;
    EXPECT_TRUE(platform::Service::New(&handler, config, platform::ServiceEnv(), &s)) << name;
    EXPECT_EQ(s, nullptr);
  }
}

TEST(ServiceInteractive, ServiceOnlyInTheUnitsOwnControlGroup) {
  // The unit must appear as a whole path part: a longer name before it or ".d" after it does not
  // count, while a group nested below the unit does. Both layouts are read, the single "0::" line
  // of cgroup v2 and the several lines of v1.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0::/system.slice/VLService.service\n", true},
      {"0::/system.slice/VLService.service/worker\n", true},
      {"12:pids:/system.slice/VLService.service\n1:name=systemd:/system.slice/VLService.service\n", true},
      {"0::/user.slice/user-0.slice/session-3.scope\n", false},
      {"0::/system.slice/OtherVLService.service\n", false},
      {"0::/system.slice/VLService.service.d\n", false},
      {"0::/\n", false},
      {"", false},
  };
  for (const auto& [text, names] : cases) {
    EXPECT_EQ(platform::CgroupNamesUnit(text, "VLService.service"), names) << text;
  }
}

}  // namespace

namespace {

// A text that already ends in a line end must not get a second one. The "<3>" prefix is how the
// journal is told a line's priority, 3 being error, and such lines carry no time because the
// journal adds its own.
TEST(ServiceLogger, ConsoleLinesAreTimedJournalLinesCarryErrorPriority) {
  struct Case {
    bool interactive;
    std::string text;
    std::regex line;
  };
  const std::vector<Case> cases = {
      {true, "no dispatcher", std::regex("E: [0-2][0-9]:[0-5][0-9]:[0-6][0-9] no dispatcher\n")},
      {true, "ends in a line end\n", std::regex("E: \\d\\d:\\d\\d:\\d\\d ends in a line end\n")},
      {false, "no dispatcher", std::regex("<3>no dispatcher\n")},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::ServiceLogger(c.interactive, fds[1]).WriteError(c.text);
    // Closing the write end first lets read return 0 if nothing was written; otherwise it would
    // block forever. The short line fits in the pipe's buffer, so writing before reading is fine.
    close(fds[1]);
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    // A failed or empty read becomes an empty string, which matches none of the patterns.
    std::string got(buf, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_TRUE(std::regex_match(got, c.line)) << got;
  }
}

}  // namespace

namespace {

// Separates a program that ran from one that could not be started. A non-zero exit is no Error and
// is reported through the code, while a missing program gives an Error. Death by a signal is
// reported the shell's way, as 128 plus the signal number: kill -9 gives 137.
TEST(ServiceCommandRunner, ReportsExitStatusSignalAndMissingProgram) {
  auto runner = platform::NewProgramRunner();
  const std::vector<std::pair<std::string, int>> cases = {
      {"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
  for (const auto& [script, code] : cases) {
    // Starts at a value that no case expects, so a runner that forgot to set the code would be
    // noticed.
    int got = -1;
    Error err = runner->Run("/bin/sh", {"-c", script}, &got);
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(got, code) << script;
  }
  int got = -1;
  EXPECT_TRUE(runner->Run("/nonexistent/systemctl", {"daemon-reload"}, &got));
}

}  // namespace
