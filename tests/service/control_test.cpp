#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

struct Outcome {
  std::string log;  // standard output, where the start-up console writer logs
  std::vector<std::string> commands;
  bool unit_exists = false;
  std::string unit;  // its text, when it exists
};

// Runs service control for `command` over a temporary unit folder and the fake
// systemctl, with `setup` applied first.
Outcome Control(const std::string& command,
                const std::function<void(testutil::FakeSystemctl&, const std::string& unit)>& setup,
                std::function<void()> worker = [] {}, bool interactive = true,
                const std::function<void(vlservice::ControlOptions&)>& more = nullptr) {
  testutil::TempDir dir;
  auto fake = std::make_shared<testutil::FakeSystemctl>();
  const std::string unit = dir / "VLService.service";
  if (setup) setup(*fake, unit);
  vlservice::ControlOptions options;
  options.env.unit_dir = dir.path();
  options.env.runner = fake;
  options.env.executable = "/opt/velmora/VLService";
  options.env.interactive = [interactive] { return interactive; };
  options.env.wait_for_stop = [] { return 2; };
  options.env.poll_interval = std::chrono::milliseconds(1);
  options.worker = std::move(worker);
  // Install runs for an account of every Debian system, over a stage of its own.
  options.install_user = "daemon";
  testutil::TempDir stage;
  options.stage = stage.path();
  if (more) more(options);

  testing::internal::CaptureStdout();
  vlservice::RunServiceControl(command, std::move(options));
  vlog::Flush();
  Outcome o;
  o.log = testing::internal::GetCapturedStdout();
  o.commands = fake->Commands();
  o.unit_exists = testutil::Exists(unit);
  if (o.unit_exists) o.unit = testutil::ReadFile(unit);
  return o;
}

// Each of `records` appears in `log`, in this order.
void ExpectInOrder(const std::string& log, const Lines& records) {
  size_t at = 0;
  for (const auto& r : records) {
    size_t found = log.find(r, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << r << "\nin:\n" << log;
    at = found + r.size();
  }
}

const std::string kReload = "daemon-reload";
const std::string kEnable = "enable VLService.service";
const std::string kStart = "start VLService.service";
const std::string kActive = "is-active --quiet VLService.service";
const std::string kStop = "stop VLService.service";
const std::string kDisable = "disable VLService.service";

void Installed(testutil::FakeSystemctl& fake, const std::string& unit, bool running) {
  testutil::WriteFile(unit, "[Unit]\n");
  fake.SetActive(running);
}

TEST(ServiceControl, InstallAndRemove) {
  struct Case {
    const char* name;
    std::string command;
    std::function<void(testutil::FakeSystemctl&, const std::string&)> setup;
    Lines records;
    Lines commands;
    bool unit_after;
    std::string absent = "";
  };
  const std::vector<Case> cases = {
      {"install", "install", nullptr,
       {"[DEBG] Service \"VLService\" process \n", "[DEBG] install VLService\n",
        "[DEBG] VLservice running\n"},
       {kReload, kEnable, kStart}, true},
      {"install over an existing service starts it", "install",
       [](auto& fake, auto& unit) { Installed(fake, unit, false); },
       {"[EROR] Failed to install: service VLService already exists\n",
        "[DEBG] VLservice running\n"},
       {kStart}, true},
      {"install where the manager fails", "install",
       [](auto& fake, auto&) { fake.SetExit(kReload, 1); },
       {"[EROR] Failed to install: systemctl daemon-reload failed: exit status 1\n",
        "[EROR] Failed to install: service VLService is not installed\n"},
       {kReload}, false, "VLservice running"},
      {"install where start fails", "install",
       [](auto& fake, auto&) { fake.SetExit(kStart, 1); },
       {"[EROR] Failed to install: systemctl start VLService.service failed: exit status 1\n"},
       {kReload, kEnable, kStart}, true, "VLservice running"},
      {"remove a running service", "remove",
       [](auto& fake, auto& unit) {
         Installed(fake, unit, true);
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
    // A failed step is never also reported as done.
    if (!c.absent.empty()) {
      EXPECT_EQ(o.log.find(c.absent), std::string::npos) << o.log;
    }
  }
}

TEST(ServiceControl, InstallRunsAsAUserAndRootOnlyWhenNamed) {
  const char* saved = getenv("SUDO_USER");
  const std::string saved_value = saved ? saved : "";
  struct Case {
    const char* name;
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
      unsetenv("SUDO_USER");
    }
    Outcome o = Control("install", nullptr, [] {}, true, [&](vlservice::ControlOptions& opt) {
      opt.install_user = c.user;
    });
    if (c.unit_user.empty()) {
      ExpectInOrder(o.log, {"[EROR] Failed to install: " + c.error});
      EXPECT_TRUE(o.commands.empty());
      EXPECT_FALSE(o.unit_exists);
      EXPECT_EQ(o.log.find("VLservice running"), std::string::npos);
    } else {
      EXPECT_NE(o.unit.find("Type=simple\n" + c.unit_user), std::string::npos) << o.unit;
      EXPECT_EQ(o.commands, (Lines{kReload, kEnable, kStart}));
    }
  }
  if (saved) {
    setenv("SUDO_USER", saved_value.c_str(), 1);
  } else {
    unsetenv("SUDO_USER");
  }
}

TEST(ServiceControl, InstallPreparesTheUsersFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change owners";
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  testutil::WriteFile(stage + "/dat/file.dat", "x");
  testutil::WriteFile(dir / "drive/Velmora/Phone(1)/a.jpg", "x");
  const std::string thumbs = dir / "drive/VelmoraThumb";
  Outcome o = Control("install", nullptr, [] {}, true, [&](vlservice::ControlOptions& opt) {
    opt.stage = stage;
    opt.data_folders = {thumbs, dir / "drive/Velmora"};
  });
  EXPECT_EQ(o.commands, (Lines{kReload, kEnable, kStart}));
  for (const std::string& p : {stage, stage + "/dat/file.dat", thumbs, dir / "drive/Velmora/Phone(1)/a.jpg"}) {
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, 1u) << p;  // daemon
  }
  // It says what it changed.
  ExpectInOrder(o.log, {"the service runs as daemon (uid 1, group daemon)", "install: handed 3 entries of",
                        "install: created " + thumbs, "install: handed 3 entries of " + dir / "drive/Velmora"});

  // A folder that cannot be prepared stops the install before anything is registered.
  testutil::WriteFile(dir / "file", "x");
  o = Control("install", nullptr, [] {}, true, [&](vlservice::ControlOptions& opt) {
    opt.stage = stage;
    opt.data_folders = {dir / "file/VelmoraThumb"};
  });
  ExpectInOrder(o.log, {"[EROR] Failed to install: open " + dir / "file/VelmoraThumb: Not a directory"});
  EXPECT_TRUE(o.commands.empty());
  EXPECT_FALSE(o.unit_exists);
}

TEST(ServiceControl, InstallReadsOnlyItsUserOption) {
  struct Case {
    std::vector<std::string> args;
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
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    vlservice::ControlOptions options;
    vlservice::ParseInstallArguments(static_cast<int>(argv.size()), argv.data(), &options);
    EXPECT_EQ(options.install_user, c.want) << c.args.size();
  }
}

TEST(ServiceControl, RunStartsTheWorkerAndStopsOnRequest) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "console" : "under the manager");
    std::atomic<bool> worked{false};
    Outcome o = Control("", nullptr, [&] { worked = true; }, interactive);
    for (int i = 0; i < 500 && !worked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(worked);
    ExpectInOrder(o.log, {interactive ? "[DEBG] Running in terminal.\n"
                                      : "[DEBG] Running under service manager.\n",
                          "[DEBG] Service Stopping!\n"});
    EXPECT_TRUE(o.commands.empty());
    EXPECT_EQ(o.log.find("[EROR]"), std::string::npos) << o.log;
  }
}

TEST(ServiceControl, FaultInTheWorkerIsLoggedAndTheServiceGoesOn) {
  std::atomic<bool> done{false};
  testing::internal::CaptureStdout();
  std::thread([&] {
    vlservice::WaitGroup group;
    bool caught = vlservice::throwsPanic(
        [](vlservice::WaitGroup&) { throw std::runtime_error("no catalogue"); }, group);
    EXPECT_TRUE(caught);
    done = true;
  }).join();
  vlog::Flush();
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done);
  ExpectInOrder(log, {"[EROR] mainLoop: std::runtime_error: no catalogue\n", "[CRIT] thread "});
}

}  // namespace
