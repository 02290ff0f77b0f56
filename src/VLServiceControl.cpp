#include "VLServiceControl.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "VLServiceStartup.h"
#include "VLServiceWorker.h"
#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"
#include "platform/process/Exit.h"
#include "platform/service/InstallOwners.h"

namespace vlservice {
namespace {

// The handler the service layer calls when the service starts and stops.
// Start starts the worker thread and returns at once; Stop only raises the
// exit signal: the process ends when the run has returned, and with it the
// worker and everything it started.
class program : public platform::ServiceHandler {
 public:
  explicit program(std::function<void()> worker) : worker_(std::move(worker)) {}

  Error Start(platform::Service& s) override {
    if (s.Interactive()) {
      LOG_DEBUG("Running in terminal.");
    } else {
      LOG_DEBUG("Running under service manager.");
    }
    exit_ = std::make_shared<std::atomic<bool>>(false);
    // The worker outlives nothing it needs: it holds its own copy of the body.
    std::thread([worker = worker_] { run(worker); }).detach();
    return Error();
  }

  Error Stop(platform::Service& /*s*/) override {
    LOG_DEBUG("Service Stopping!");
    if (exit_) exit_->store(true);
    return Error();
  }

 private:
  // The service worker thread's body, under the guard every thread has.
  static void run(const std::function<void()>& worker) {
    platform::RunGuarded("service worker", worker);
  }

  std::function<void()> worker_;
  std::shared_ptr<std::atomic<bool>> exit_;  // raised by Stop; nothing waits for it
};

// Reports a failure that ends the process before logging can be trusted.
[[noreturn]] void FailWithDate(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
  platform::ExitProcess(1);
}

// Chooses the account the service is installed for and plans what install
// changes for it (nothing for a root service). Reads only; says what it will
// leave alone. Fails, naming each folder, where the user could not work.
Error PrepareInstall(const ControlOptions& options, platform::ServiceConfig* config, platform::Account* account,
                     std::vector<platform::OwnerStep>* plan) {
  const std::string stage = options.stage.empty() ? appCurPath : options.stage;
  std::vector<std::string> folders = options.data_folders;
  if (options.stage.empty() && folders.empty()) folders = {appConf.ThumbRootPath(), appConf.UploadPath()};
  const platform::AccountDb db = options.accounts.by_name ? options.accounts : platform::SystemAccounts();

  platform::InstallUserFacts facts;
  facts.requested = options.install_user;
  if (const char* sudo = std::getenv("SUDO_USER")) facts.sudo_user = sudo;
  struct stat st;
  if (::stat(stage.c_str(), &st) == 0) facts.folder_owner = st.st_uid;
  if (Error err = platform::ChooseServiceAccount(facts, db, account)) return Errorf("the account: %s", err.message().c_str());
  LOG_INFOF("the service runs as %s (uid %u, group %s)", account->user.c_str(), unsigned(account->uid),
            account->group.c_str());
  config->user = account->user;
  config->group = account->group;
  if (account->uid == 0) return Error();  // root reaches everything as it is

  if (Error err = platform::PlanOwners(stage, folders, *account, plan)) {
    return Errorf("the folders: %s", err.message().c_str());
  }
  std::vector<std::string> notes, refusals;
  platform::DescribePlan(*plan, *account, &notes, &refusals);
  for (const std::string& note : notes) LOG_WARNINGF("install: %s", note.c_str());
  for (const std::string& refusal : refusals) LOG_ERRORF("install: %s", refusal.c_str());
  if (!refusals.empty()) {
    return Errorf("the folders: %zu folder%s cannot serve %s (see above); nothing was changed", refusals.size(),
                  refusals.size() == 1 ? "" : "s", account->user.c_str());
  }
  return Error();
}

// Puts back the owners install changed and takes the unit out again, after
// a later step failed; says what could not be put back.
void UndoInstall(platform::Service& s, const platform::OwnerUndo& undo) {
  if (Error err = platform::UndoOwners(undo)) LOG_ERRORF("install: undoing the owner changes: %s", err.message().c_str());
  if (Error err = s.Uninstall()) LOG_ERRORF("install: taking the unit out again: %s", err.message().c_str());
}

// Install: the unit is written and loaded first, then the owners change,
// then the service starts. A failed step is named, and what the steps
// before it changed is put back. Returns the exit code.
int Install(platform::Service& s, const platform::Account& account, const std::vector<platform::OwnerStep>& plan) {
  LOG_DEBUG("install VLService\n");
  Error err = s.Install();
  if (err) {
    LOG_ERRORF("Failed to install: writing and loading the unit: %s\n", err.message().c_str());
    if (s.Installed()) {
      // The unit that is there is started, as before; nothing else changes.
      if (Error start = s.Start()) {
        LOG_ERRORF("Failed to install: starting the existing service: %s\n", start.message().c_str());
      } else {
        LOG_DEBUG("VLservice running\n");
      }
    }
    return 1;
  }
  platform::OwnerUndo undo;
  std::vector<std::string> changes;
  err = platform::CarryOut(plan, account, &undo, &changes);
  for (const std::string& change : changes) LOG_INFOF("install: %s", change.c_str());
  if (err) {
    LOG_ERRORF("Failed to install: handing the folders to %s: %s\n", account.user.c_str(), err.message().c_str());
    UndoInstall(s, undo);
    return 1;
  }
  err = s.Start();
  if (err) {
    LOG_ERRORF("Failed to install: starting the service: %s\n", err.message().c_str());
    UndoInstall(s, undo);
    return 1;
  }
  LOG_DEBUG("VLservice running\n");
  return 0;
}

}  // namespace

void ParseInstallArguments(int argc, char** argv, ControlOptions* options) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--user") == 0) {
      options->install_user = i + 1 < argc ? argv[++i] : "";
    } else if (std::strncmp(argv[i], "--user=", 7) == 0) {
      options->install_user = argv[i] + 7;
    }
  }
}

platform::ServiceConfig ServiceConfiguration() {
  platform::ServiceConfig config;
  config.name = "VLService";
  config.display_name = "VelmoraService";
  config.description = "This is an Service for Velmora.";
  return config;  // the user and group are chosen by install
}

int RunServiceControl(const std::string& command, ControlOptions options) {
  platform::ServiceConfig config = ServiceConfiguration();
  platform::Account account;
  std::vector<platform::OwnerStep> plan;
  if (command == "install") {
    if (Error err = PrepareInstall(options, &config, &account, &plan)) {
      LOG_ERRORF("Failed to install: %s\n", err.message().c_str());
      return 1;
    }
  }
  program prg(options.worker ? options.worker : std::function<void()>(doWork));
  std::unique_ptr<platform::Service> s;
  Error err = platform::Service::New(&prg, config, std::move(options.env), &s);
  if (err) {
    LOG_ERRORF("%s unable to start: %s", config.name.c_str(), err.message().c_str());
    return command == "install" ? 1 : 0;
  }
  LOG_DEBUGF("Service \"%s\" process \n", config.name.c_str());

  if (command == "remove") {
    err = s->Stop();
    if (err) LOG_ERRORF("Failed to remove: %s\n", err.message().c_str());
    err = s->Uninstall();
    if (err) {
      LOG_ERRORF("Failed to remove: %s\n", err.message().c_str());
    } else {
      LOG_DEBUGF("Service \"%s\" removed.\n", config.name.c_str());
    }
    return 0;
  }

  if (command == "install") return Install(*s, account, plan);

  std::unique_ptr<platform::ServiceLogger> slogger;
  err = s->Logger(&slogger);
  if (err) FailWithDate(err.message());
  err = s->Run();
  if (err) {
    LOG_ERROR(err.message());
    slogger->WriteError(err.message());
  }
  return 0;
}

}  // namespace vlservice

int createService(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  vlservice::ControlOptions options;
  if (command == "install") vlservice::ParseInstallArguments(argc, argv, &options);
  return vlservice::RunServiceControl(command, std::move(options));
}
