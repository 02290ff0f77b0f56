/*
 * Runs install, remove and a plain start of service control against a fake systemctl, and judges
 * each by its log, the commands issued, the unit file and the exit code. Control builds a
 * temporary unit folder and stage, lets the test adjust the fake and the options, runs once and
 * returns an Outcome to compare with a table row or through ExpectInOrder. The tests on file
 * ownership take an Owners snapshot before and after, and need root. The log is read from captured
 * standard output, so the logger has to be flushed before the capture ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VLServiceControl.h"
#include "VLServiceWorker.h"
#include "platform/log/Log.h"
#include "support/ServiceFakes.h"
#include "support/TestUtil.h"

namespace {

using Lines = std::vector<std::string>;

// Holds copies, because the temporary folder with the unit is gone by the time Control returns.
struct Outcome {
  std::string log;  // standard output, where the start-up console writer logs
  std::vector<std::string> commands;
  // Kept apart from the text so that an empty unit file is not taken for a missing one.
  bool unit_exists = false;
  std::string unit;  // its text, when it exists
  int code = -1;     // RunServiceControl's exit code
};

// Runs service control for `command` over a temporary unit folder and the fake
// systemctl, with `setup` applied first.
Outcome Control(const std::string& command,
                const std::function<void(testutil::FakeSystemctl&, const std::string& unit)>& setup,
                std::function<void()> worker = [] {}, bool interactive = true,
                const std::function<void(vlservice::ControlOptions&)>& more = nullptr) {
  testutil::TempDir dir;
  // Shared, because the options are moved into the run while the commands are still read from the
  // fake afterwards.
  auto fake = std::make_shared<testutil::FakeSystemctl>();
  const std::string unit = dir / "VLService.service";
  // Has to come before the run: it plants an existing unit or the exit codes that make a step
  // fail.
  if (setup) setup(*fake, unit);
  vlservice::ControlOptions options;
  options.env.unit_dir = dir.path();
  options.env.runner = fake;
  options.env.executable = "/opt/velmora/VLService";
  // Injected so that the result does not depend on whether the tests themselves run in a terminal.
  options.env.interactive = [interactive] { return interactive; };
  // Returns at once, so a run without a command ends by itself instead of waiting for a signal.
  options.env.wait_for_stop = [] { return 2; };
  // Remove polls until the service has stopped; a short interval keeps that test quick.
  options.env.poll_interval = std::chrono::milliseconds(1);
  options.worker = std::move(worker);
  // Install runs for an account of every Debian system, over a stage of its own.
  options.install_user = "daemon";
  testutil::TempDir stage;
  options.stage = stage.path();
  // Applied last, so a test can replace any default above, the account and the stage included.
  if (more) more(options);

  testing::internal::CaptureStdout();
  const int code = vlservice::RunServiceControl(command, std::move(options));
  // Records still held by the logger would otherwise miss the capture and turn up in the test's
  // own output.
  vlog::Flush();
  Outcome o;
  o.code = code;
  o.log = testing::internal::GetCapturedStdout();
  o.commands = fake->Commands();
  o.unit_exists = testutil::Exists(unit);
  if (o.unit_exists) o.unit = testutil::ReadFile(unit);
  return o;
}

// Each of `records` appears in `log`, in this order.
void ExpectInOrder(const std::string& log, const Lines& records) {
  // The search resumes after the previous match, so a record listed twice must be logged twice, as
  // when remove finds nothing installed and both of its steps say so.
  size_t at = 0;
  for (const auto& r : records) {
    size_t found = log.find(r, at);
    // A failure here leaves only this helper; the calling test goes on with its other checks.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << r << "\nin:\n" << log;
    at = found + r.size();
  }
}

// These are systemctl's arguments without the program name. They serve both as the expected
// commands and as the keys that tell the fake which call should fail.
const std::string kReload = "daemon-reload";
const std::string kEnable = "enable VLService.service";
const std::string kStart = "start VLService.service";
const std::string kActive = "is-active --quiet VLService.service";
const std::string kStop = "stop VLService.service";
const std::string kDisable = "disable VLService.service";

// The unit file is what makes the service count as installed, whatever its text; the fake's active
// flag decides separately whether it counts as running.
void Installed(testutil::FakeSystemctl& fake, const std::string& unit, bool running) {
  testutil::WriteFile(unit, "[Unit]\n");
  fake.SetActive(running);
}

TEST(ServiceControl, InstallAndRemove) {
  // Failed installs end with code 1, while the remove rows expect 0 even when a step is logged as
  // failed. Installing over an existing unit reports the error and still starts the service,
  // without a reload or enable.
  struct Case {
    const char* name;
    std::string command;
    std::function<void(testutil::FakeSystemctl&, const std::string&)> setup;
    Lines records;
    // The complete list in order: an extra call fails the row as much as a missing one. When start
    // fails, for instance, disable and a second reload must follow to undo the install.
    Lines commands;
    bool unit_after;
    // Text that must not be in the log; empty means nothing is checked.
    std::string absent = "";
    int code = 0;
  };
  const std::vector<Case> cases = {
      {"install", "install", nullptr,
       {"[DEBG] Service \"VLService\" process \n", "[DEBG] install VLService\n",
        "[DEBG] VLservice running\n"},
       {kReload, kEnable, kStart}, true},
      {"install over an existing service starts it", "install",
       [](auto& fake, auto& unit) { Installed(fake, unit, false); },
       {"[EROR] Failed to install: writing and loading the unit: service VLService already exists\n",
        "[DEBG] VLservice running\n"},
       {kStart}, true, "", 1},
      // Systemd is not there to talk to (PID 1 is something else): nothing stays.
      {"install where the manager cannot be reached", "install",
       [](auto& fake, auto&) { fake.SetExit(kReload, 1); },
       {"[EROR] Failed to install: writing and loading the unit: systemctl daemon-reload failed: exit status 1\n"},
       {kReload}, false, "VLservice running", 1},
      {"install where start fails takes the unit out again", "install",
       [](auto& fake, auto&) { fake.SetExit(kStart, 1); },
       {"[EROR] Failed to install: starting the service: systemctl start VLService.service failed: exit status 1\n"},
       {kReload, kEnable, kStart, kDisable, kReload}, false, "VLservice running", 1},
      {"remove a running service", "remove",
       [](auto& fake, auto& unit) {
         Installed(fake, unit, true);
         // The service still looks active for one poll after stop, so the row expects two
         // is-active calls behind it. Disabling waits until the second one reports it stopped.
         fake.SetStopLag(1);
       },
       {"[DEBG] Service \"VLService\" removed.\n"},
       {kActive, kStop, kActive, kActive, kDisable, kReload}, false},
      {"remove a stopped service", "remove",
       [](auto& fake, auto& unit) { Installed(fake, unit, false); },
       {"[EROR] Failed to remove: service VLService is not running\n",
        "[DEBG] Service \"VLService\" removed.\n"},
       {kActive, kDisable, kReload}, false},
      {"remove a service that is not installed", "remove", nullptr,
       {"[EROR] Failed to remove: service VLService is not installed\n",
        "[EROR] Failed to remove: service VLService is not installed\n"},
       {}, false},
      {"remove where disable fails", "remove",
       [](auto& fake, auto& unit) {
         Installed(fake, unit, false);
         // With disable failing, the unit file stays in place and no reload follows.
         fake.SetExit(kDisable, 1);
       },
       {"[EROR] Failed to remove: service VLService is not running\n",
        "[EROR] Failed to remove: systemctl disable VLService.service failed: exit status 1\n"},
       {kActive, kDisable}, true, "removed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Control(c.command, c.setup);
    ExpectInOrder(o.log, c.records);
    EXPECT_EQ(o.commands, c.commands);
    EXPECT_EQ(o.unit_exists, c.unit_after);
    EXPECT_EQ(o.code, c.code);
    // A failed step is never also reported as done.
    if (!c.absent.empty()) {
      // A success line after a failed step would tell the user that the service is installed or
      // removed when it is not.
      EXPECT_EQ(o.log.find(c.absent), std::string::npos) << o.log;
    }
  }
}

TEST(ServiceControl, InstallRunsAsAUserAndRootOnlyWhenNamed) {
  const char* saved = getenv("SUDO_USER");
  // Copied now because setenv and unsetenv below may invalidate the pointer from getenv; later the
  // pointer only tells whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  struct Case {
    const char* name;
    // Without a value the option was not given and SUDO_USER decides; an empty string means --user
    // came without a name, which is an error. A named user wins over SUDO_USER: "daemon" is used
    // although the variable says root.
    std::optional<std::string> user;  // --user
    const char* sudo;                 // SUDO_USER, or none
    std::string unit_user;            // empty: refused
    std::string error;
  } cases[] = {
      {"--user daemon", "daemon", "root", "User=daemon\nGroup=daemon\n", ""},
      {"--user root", "root", nullptr, "User=root\nGroup=root\n", ""},
      {"the sudo user", std::nullopt, "daemon", "User=daemon\nGroup=daemon\n", ""},
      {"a root-owned folder and no sudo", std::nullopt, nullptr, "", "the service would run as root"},
      {"sudo from root", std::nullopt, "root", "", "the service would run as root"},
      {"an unknown user", "no-such-user-here", nullptr, "", "no user \"no-such-user-here\""},
      {"--user without a name", "", nullptr, "", "--user needs a user name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sudo) {
      setenv("SUDO_USER", c.sudo, 1);
    } else {
      // Tests started through sudo inherit the variable, which would supply an account to the rows
      // that need none.
      unsetenv("SUDO_USER");
    }
    Outcome o = Control("install", nullptr, [] {}, true, [&](vlservice::ControlOptions& opt) {
      // Replaces Control's default account even when the row has no value, so that the fallback is
      // really exercised.
      opt.install_user = c.user;
    });
    if (c.unit_user.empty()) {
      ExpectInOrder(o.log, {"[EROR] Failed to install: the account: " + c.error});
      EXPECT_EQ(o.code, 1);
      // The account is settled before systemctl is first called, so a refusal leaves nothing to
      // undo.
      EXPECT_TRUE(o.commands.empty());
      EXPECT_FALSE(o.unit_exists);
      EXPECT_EQ(o.log.find("VLservice running"), std::string::npos);
    } else {
      // Searching for the joined text also pins the place: the user and group lines directly
      // follow Type=simple.
      EXPECT_NE(o.unit.find("Type=simple\n" + c.unit_user), std::string::npos) << o.unit;
      EXPECT_EQ(o.commands, (Lines{kReload, kEnable, kStart}));
    }
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // row's setting.
  if (saved) {
    setenv("SUDO_USER", saved_value.c_str(), 1);
  } else {
    unsetenv("SUDO_USER");
  }
}

// Every entry below `root` with its owner and mode, one line each.
std::string Owners(const std::string& root) {
  std::string out;
  std::error_code ec;
  // The error code overloads keep a failed listing from throwing; the walk just ends there.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // lstat describes a symbolic link itself, so a changed link target outside the tree does not
    // show under the link's name.
    if (lstat(it->path().c_str(), &st) != 0) continue;
    // The path is relative to root, and the mode is printed in decimal: 0755 appears as 493. That
    // is enough for comparing snapshots.
    out += it->path().string().substr(root.size()) + " " + std::to_string(st.st_uid) + ":" +
           std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777) + "\n";
  }
  return out;
}

// What install changes, and what it leaves, on a stage laid out as
// scripts/run.sh lays it out, for the user daemon.
TEST(ServiceControl, InstallChangesOnlyWhatItMakesForTheService) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change owners";
  testutil::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // daemon may pass through
  const std::string stage = dir / "stage";
  for (const char* f : {"/VLService", "/libexiv.so", "/bin/convert.exe", "/conf/config.cfg", "/dat/file.dat"}) {
    testutil::WriteFile(stage + f, "x");
  }
  ASSERT_EQ(chmod(stage.c_str(), 0755), 0);
  testutil::WriteFile(dir / "elsewhere/cron", "x");
  // A link inside a folder that is handed over: following it would give away a file elsewhere.
  ASSERT_EQ(symlink((dir / "elsewhere/cron").c_str(), (stage + "/conf/link").c_str()), 0);
  // The thumbnail folder exists (daemon may write it) and holds root's files.
  const std::string thumbs = dir / "thumbs";
  testutil::WriteFile(thumbs + "/shadow", "x");
  // Readable by root alone, so a recursive change of owner in the thumbnail folder would expose it
  // to the service.
  ASSERT_EQ(chmod((thumbs + "/shadow").c_str(), 0600), 0);
  testutil::WriteFile(thumbs + "/sub/cron", "x");
  // Open to everyone, so daemon can write here without becoming the owner and install has no
  // reason to touch the folder.
  ASSERT_EQ(chmod(thumbs.c_str(), 0777), 0);
  const std::string uploads = dir / "uploads";  // missing
  const std::string before = Owners(dir.path());
  // Each call gets a fresh unit folder from Control but works on the same stage. A repeated
  // install therefore finds no existing unit and goes through all its steps again over folders
  // already handed over.
  auto install = [&](std::function<void(testutil::FakeSystemctl&, const std::string&)> setup = nullptr) {
    return Control("install", std::move(setup), [] {}, true, [&](vlservice::ControlOptions& opt) {
      opt.stage = stage;
      opt.data_folders = {thumbs, uploads};
    });
  };

  // A start that fails leaves everything as it was, and the unit gone.
  Outcome o = install([](auto& fake, auto&) { fake.SetExit(kStart, 1); });
  EXPECT_EQ(o.code, 1);
  ExpectInOrder(o.log, {"[EROR] Failed to install: starting the service: "});
  EXPECT_FALSE(o.unit_exists);
  // Covers new folders as well as owners and modes: logs, dfile and the upload folder must be gone
  // again.
  EXPECT_EQ(Owners(dir.path()), before);

  o = install();
  EXPECT_EQ(o.code, 0) << o.log;
  EXPECT_EQ(o.commands, (Lines{kReload, kEnable, kStart}));
  ExpectInOrder(o.log, {"the service runs as daemon (uid 1, group daemon)",
                        "install: left " + stage + "/conf/link as it is: a symbolic link",
                        "install: handed " + stage + "/conf to daemon",
                        "install: handed 1 file in " + stage + "/conf to daemon",
                        "install: handed " + stage + "/dat to daemon", "install: created " + stage + "/logs",
                        "install: created " + stage + "/dfile", "install: created " + uploads + " (mode 0700) for daemon",
                        "[DEBG] VLservice running"});
  auto owner = [](const std::string& p) {
    struct stat st {};
    // A missing path would leave the zeroed uid, which looks like root's, so the failed call has
    // to be reported here.
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_uid;
  };
  // 0 is root and 1 is daemon. The service may own what it writes, but not its executable, library
  // or tools, nor what already lay in a data folder.
  const struct {
    const char* name;
    std::string path;
    uid_t uid;
  } table[] = {
      {"root's files in the thumbnail folder", thumbs + "/shadow", 0},
      {"root's folder there", thumbs + "/sub", 0},
      {"root's files below it", thumbs + "/sub/cron", 0},
      {"the thumbnail folder itself", thumbs, 0},
      {"a link in conf/", stage + "/conf/link", 0},
      {"what it points to", dir / "elsewhere/cron", 0},
      {"the missing upload folder, made", uploads, 1},
      {"the executable", stage + "/VLService", 0},
      {"the executable's folder", stage, 0},
      {"the metadata library", stage + "/libexiv.so", 0},
      {"bin/", stage + "/bin", 0},
      {"the tools in it", stage + "/bin/convert.exe", 0},
      {"conf/", stage + "/conf", 1},
      {"the settings", stage + "/conf/config.cfg", 1},
      {"the catalogue", stage + "/dat/file.dat", 1},
      {"logs/, made", stage + "/logs", 1},
      {"dfile/, made", stage + "/dfile", 1},
  };
  for (const auto& row : table) EXPECT_EQ(owner(row.path), row.uid) << row.name;

  // A second install changes nothing, and remove changes nothing either.
  const std::string installed = Owners(dir.path());
  o = install();
  EXPECT_EQ(o.code, 0) << o.log;
  // Neither message may appear, since owners and folders are already as install wants them.
  EXPECT_EQ(o.log.find("install: handed"), std::string::npos) << o.log;
  EXPECT_EQ(o.log.find("install: created"), std::string::npos) << o.log;
  EXPECT_EQ(Owners(dir.path()), installed);
  o = Control("remove", [](auto& fake, auto& unit) { Installed(fake, unit, true); });
  EXPECT_EQ(Owners(dir.path()), installed);
}

// A folder that exists and that the user cannot write stops the install
// before anything changes, naming the folder and the fix.
TEST(ServiceControl, InstallRefusesAFolderTheUserCannotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change owners";
  testutil::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string stage = dir / "stage";
  testutil::WriteFile(stage + "/dat/file.dat", "x");
  const std::string thumbs = dir / "thumbs";
  // Owned by root with mode 0755, so daemon can enter and read but not write.
  ASSERT_EQ(mkdir(thumbs.c_str(), 0755), 0);
  testutil::WriteFile(dir / "file", "x");
  const std::string before = Owners(dir.path());
  Outcome o = Control("install", nullptr, [] {}, true, [&](vlservice::ControlOptions& opt) {
    opt.stage = stage;
    // The second entry exists but is a plain file, a different reason for refusal.
    opt.data_folders = {thumbs, dir / "file"};
  });
  EXPECT_EQ(o.code, 1);
  // Both folders are reported before install gives up, so the user can correct them in one go.
  ExpectInOrder(o.log, {"[EROR] install: daemon cannot write " + thumbs + ": give that user write access (for example "
                                                                         "sudo chown daemon " + thumbs,
                        "[EROR] install: " + dir / "file" + " is not a folder",
                        "[EROR] Failed to install: the folders: 2 folders cannot serve daemon (see above); nothing "
                        "was changed"});
  EXPECT_TRUE(o.commands.empty());
  EXPECT_FALSE(o.unit_exists);
  // The stage itself was usable, yet dat/ keeps its owner: the checks on all folders come before
  // the first change.
  EXPECT_EQ(Owners(dir.path()), before);
}

TEST(ServiceControl, InstallReadsOnlyItsUserOption) {
  struct Case {
    std::vector<std::string> args;
    // An option at the very end gives an empty string rather than no value, which lets install
    // refuse it instead of falling back to SUDO_USER. Other words around the option are skipped.
    std::optional<std::string> want;
  } cases[] = {
      {{"VLService", "install"}, std::nullopt},
      {{"VLService", "install", "--user", "ann"}, "ann"},
      {{"VLService", "install", "--user=bob"}, "bob"},
      {{"VLService", "install", "extra", "--user", "ann", "more"}, "ann"},
      {{"VLService", "install", "--user"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The cast only meets main's argument type; the pointers stay valid because the row owns the
    // strings.
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    vlservice::ControlOptions options;
    vlservice::ParseInstallArguments(static_cast<int>(argv.size()), argv.data(), &options);
    EXPECT_EQ(options.install_user, c.want) << c.args.size();
  }
}

TEST(ServiceControl, RunStartsTheWorkerAndStopsOnRequest) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "console" : "under the manager");
    // Atomic because the worker may set it from another thread while this one polls.
    std::atomic<bool> worked{false};
    Outcome o = Control("", nullptr, [&] { worked = true; }, interactive);
    // The bound only does not hang.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !worked && std::chrono::steady_clock::now() < until;) {
      // The stop request comes at once, so control can return before the worker has had its turn.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(worked);
    ExpectInOrder(o.log, {interactive ? "[DEBG] Running in terminal.\n"
                                      : "[DEBG] Running under service manager.\n",
                          "[DEBG] Service Stopping!\n"});
    // A plain run must not call systemctl, whether in a terminal or under the manager.
    EXPECT_TRUE(o.commands.empty());
    EXPECT_EQ(o.log.find("[EROR]"), std::string::npos) << o.log;
  }
}

TEST(ServiceControl, FaultInTheWorkerIsLoggedAndTheServiceGoesOn) {
  std::atomic<bool> done{false};
  testing::internal::CaptureStdout();
  std::thread([&] {
    vlservice::WaitGroup group;
    // Returns true when the function threw. The exception must not get past it, since one leaving
    // a thread's function ends the whole process.
    bool caught = vlservice::throwsPanic(
        [](vlservice::WaitGroup&) { throw std::runtime_error("no catalogue"); }, group);
    EXPECT_TRUE(caught);
    done = true;
  }).join();
  vlog::Flush();
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done);
  // The record names the exception's type as well as its message, and a critical record about the
  // thread follows it.
  ExpectInOrder(log, {"[EROR] mainLoop: std::runtime_error: no catalogue\n", "[CRIT] thread "});
}

}  // namespace
