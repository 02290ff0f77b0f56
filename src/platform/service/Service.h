// The service as the service manager (systemd) sees it.
//
// Install writes the unit file into the unit folder and enables it; Uninstall
// disables and deletes it; Start and Stop go through `systemctl`; Run runs the
// handler in this process until a stop is asked for (SIGINT or SIGTERM: a
// Ctrl+C in a console, or systemd stopping the unit). The unit folder, the
// command runner, the executable's path and the stop wait are injected, so
// tests never touch the real systemd.
//
// A Service is made once and used from the control thread only; the handler's
// Start and Stop are called on that thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/service/CommandRunner.h"
#include "platform/service/SystemdUnit.h"

namespace platform {

class Service;

// What the service does when it is run: Start returns once the work has been
// started; Stop asks it to end and returns.
class ServiceHandler {
 public:
  virtual ~ServiceHandler() = default;
  virtual Error Start(Service& service) = 0;
  virtual Error Stop(Service& service) = 0;
};

// Where the service's pieces are; every empty field takes the real default.
struct ServiceEnv {
  std::string unit_dir;                    // default "/etc/systemd/system"
  std::string systemctl;                   // default "/usr/bin/systemctl"
  std::shared_ptr<CommandRunner> runner;   // default NewProgramRunner()
  std::string executable;                  // default: the running program's resolved path
  std::function<bool()> interactive;       // default ProcessIsInteractive(name)
  std::function<int()> wait_for_stop;      // default WaitForTerminationSignal
  std::chrono::milliseconds poll_interval{50};    // state polling while stopping
  std::chrono::milliseconds stop_timeout{30000};  // bound of that polling
};

// The logger a run reports its failure to: in a console, "E: HH:MM:SS text"
// lines on the error output; under systemd, error-priority lines of the
// journal (the "<3>" prefix on the error output).
class ServiceLogger {
 public:
  explicit ServiceLogger(bool interactive, int fd = 2) : interactive_(interactive), fd_(fd) {}
  void WriteError(const std::string& text) const;

 private:
  bool interactive_;
  int fd_;
};

class Service {
 public:
  // Fails when the configuration cannot name a unit (an empty name, or one
  // with a character other than letters, digits and "-_.@:").
  static Error New(ServiceHandler* handler, const ServiceConfig& config, ServiceEnv env,
                   std::unique_ptr<Service>* out);

  // Writes and enables the unit; the unit is removed again when a step fails.
  Error Install();
  // Disables and deletes the unit, then reloads the manager.
  Error Uninstall();
  // Starts the installed unit through the manager.
  Error Start();
  // Stops the running unit through the manager and waits until it is no longer
  // active. A unit that is not running fails to stop.
  Error Stop();
  // Calls the handler's Start, waits for a stop request, calls its Stop and
  // returns the first error.
  Error Run();
  // The logger for this run.
  Error Logger(std::unique_ptr<ServiceLogger>* out) const;

  // Whether the unit file is in the unit folder.
  bool Installed() const { return UnitExists(); }
  bool Interactive() const { return interactive_; }
  const ServiceConfig& config() const { return config_; }
  const std::string& unit_path() const { return unit_path_; }

 private:
  Service(ServiceHandler* handler, ServiceConfig config, ServiceEnv env);
  // Runs "systemctl <args>"; a non-zero exit status is an error.
  Error Systemctl(const std::vector<std::string>& args);
  // Runs "systemctl is-active --quiet <unit>" and reports whether it is active.
  Error IsActive(bool* active);
  bool UnitExists() const;
  std::string UnitName() const { return config_.name + ".service"; }

  ServiceHandler* handler_;
  ServiceConfig config_;
  ServiceEnv env_;
  std::string unit_path_;
  bool interactive_;
};

}  // namespace platform
