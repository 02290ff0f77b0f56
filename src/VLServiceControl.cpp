#include "VLServiceControl.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include "VLServiceWorker.h"
#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"
#include "platform/process/Exit.h"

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

}  // namespace

platform::ServiceConfig ServiceConfiguration() {
  return platform::ServiceConfig{"VLService", "VelmoraService", "This is an Service for Velmora."};
}

void RunServiceControl(const std::string& command, ControlOptions options) {
  const platform::ServiceConfig config = ServiceConfiguration();
  program prg(options.worker ? options.worker : std::function<void()>(doWork));
  std::unique_ptr<platform::Service> s;
  Error err = platform::Service::New(&prg, config, std::move(options.env), &s);
  if (err) {
    LOG_ERRORF("%s unable to start: %s", config.name.c_str(), err.message().c_str());
    return;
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
    return;
  }

  if (command == "install") {
    LOG_DEBUG("install VLService\n");
    err = s->Install();
    if (err) LOG_ERRORF("Failed to install: %s\n", err.message().c_str());
    err = s->Start();
    if (err) {
      LOG_ERRORF("Failed to install: %s\n", err.message().c_str());
    } else {
      LOG_DEBUG("VLservice running\n");
    }
    return;
  }

  std::unique_ptr<platform::ServiceLogger> slogger;
  err = s->Logger(&slogger);
  if (err) FailWithDate(err.message());
  err = s->Run();
  if (err) {
    LOG_ERROR(err.message());
    slogger->WriteError(err.message());
  }
}

}  // namespace vlservice

void createService(int argc, char** argv) {
  vlservice::RunServiceControl(argc > 1 ? argv[1] : "", vlservice::ControlOptions());
}
