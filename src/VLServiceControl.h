// Service control: acts on the first command-line argument after start-up.
//
// "install" registers the service with the service manager and starts it,
// "remove" stops it and deletes its registration, anything else runs the
// service: in the console until SIGINT or SIGTERM, or under the service
// manager until it stops the service. Running starts the service worker
// thread (VLServiceWorker.h).
#pragma once

#include <functional>
#include <string>

#include "platform/service/Service.h"

// Called by main after start-up. Returns when the chosen command is done or
// the service run has ended; main then ends the process with exit code 0.
// Failures that must end the process with code 1 end it here.
void createService(int argc, char** argv);

namespace vlservice {

// The registration: name, display name and description.
platform::ServiceConfig ServiceConfiguration();

// What createService runs on; tests replace the systemd layer and the worker.
struct ControlOptions {
  platform::ServiceEnv env;      // empty fields: the real systemd layer
  std::function<void()> worker;  // the worker thread's body; default doWork
};

// createService for the first argument `command` ("" when there is none).
void RunServiceControl(const std::string& command, ControlOptions options);

}  // namespace vlservice
