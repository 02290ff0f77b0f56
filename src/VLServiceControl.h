// Service control: acts on the first command-line argument after start-up.
//
// "install [--user NAME]" registers the service with the service manager to
// run as that user (by default the one who ran it through sudo, else the
// owner of the executable's folder; root only as "--user root"), then hands
// the user what its service writes (InstallOwners.h) and starts it; a failed
// step is named, undone with the steps before it, and ends with exit code 1;
// "remove" stops it and deletes its registration, anything else runs the
// service: in the console until SIGINT or SIGTERM, or under the service
// manager until it stops the service. Running starts the service worker
// thread (VLServiceWorker.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/service/Service.h"
#include "platform/service/ServiceAccount.h"

// Called by main after start-up. Returns the exit code when the chosen
// command is done or the service run has ended: 1 for a failed install, else
// 0. Failures that must end the process with code 1 at once end it here.
int createService(int argc, char** argv);

namespace vlservice {

// The registration: name, display name and description.
platform::ServiceConfig ServiceConfiguration();

// What createService runs on; tests replace the systemd layer and the worker.
struct ControlOptions {
  platform::ServiceEnv env;      // empty fields: the real systemd layer
  std::function<void()> worker;  // the worker thread's body; default doWork
  // "install" only: the value given with --user, if any.
  std::optional<std::string> install_user;
  // The executable's folder and the data folders install prepares; empty:
  // appCurPath and the thumbnail and upload folders of the settings.
  std::string stage;
  std::vector<std::string> data_folders;
  platform::AccountDb accounts;  // empty: the system's
};

// The options that the command line after "install" gives ("--user NAME" or
// "--user=NAME"); other arguments are ignored.
void ParseInstallArguments(int argc, char** argv, ControlOptions* options);

// createService for the first argument `command` ("" when there is none).
int RunServiceControl(const std::string& command, ControlOptions options);

}  // namespace vlservice
