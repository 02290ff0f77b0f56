/*
 * Installs, removes, starts and stops a systemd unit by running systemctl, and runs the handler in
 * this process. The constructor settles the defaults, the unit path and the console question once,
 * and the other methods rely on them. Whether the service is installed is read from the unit
 * file's presence each time, not remembered. Install and Uninstall order their steps around that
 * file, since it decides what a later call may do.
 */
#include "platform/service/Service.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/fs/FileSystem.h"
#include "platform/process/SelfPath.h"
#include "platform/service/Interactive.h"
#include "platform/service/Signals.h"

namespace platform {
namespace {

// The name becomes part of a path and a systemctl argument; refusing "/" keeps the unit file
// directly in the unit folder.
bool ValidUnitName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '@' || c == ':')) return false;
  }
  return true;
}

// One write may take just part of the data, so the loop goes on from what was accepted; a signal
// before any byte means a retry.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void ServiceLogger::WriteError(const std::string& text) const {
  std::string line;
  if (interactive_) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    line = std::string("E: ") + stamp + " " + text;
  } else {
    line = "<3>" + text;  // journald's error priority
  }
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteAll(fd_, line);
}

Service::Service(ServiceHandler* handler, ServiceConfig config, ServiceEnv env)
    : handler_(handler), config_(std::move(config)), env_(std::move(env)) {
  // The defaults come first because unit_path_ is built from unit_dir just below.
  if (env_.unit_dir.empty()) env_.unit_dir = "/etc/systemd/system";
  if (env_.systemctl.empty()) env_.systemctl = "/usr/bin/systemctl";
  if (!env_.runner) env_.runner = NewProgramRunner();
  if (!env_.wait_for_stop) env_.wait_for_stop = WaitForTerminationSignal;
  unit_path_ = env_.unit_dir + "/" + UnitName();
  interactive_ = env_.interactive ? env_.interactive() : ProcessIsInteractive(config_.name);
}

Error Service::New(ServiceHandler* handler, const ServiceConfig& config, ServiceEnv env,
                   std::unique_ptr<Service>* out) {
  if (handler == nullptr) return Error("no service handler given");
  if (!ValidUnitName(config.name)) {
    return Errorf("service name \"%s\" cannot name a unit", config.name.c_str());
  }
  // The constructor is private, which rules out make_unique and makes this check of handler and
  // name the way in.
  out->reset(new Service(handler, config, std::move(env)));
  return Error();
}

bool Service::UnitExists() const {
  // lstat also finds a unit file that is a link with a missing target, so Install will not take
  // the name as free.
  struct stat st;
  return lstat(unit_path_.c_str(), &st) == 0;
}

Error Service::Systemctl(const std::vector<std::string>& args) {
  int code = 0;
  Error err = env_.runner->Run(env_.systemctl, args, &code);
  if (err) return err;
  // A systemctl ended by a signal lands here too: signal 15 is reported as exit status 143.
  if (code != 0) {
    std::string cmd = "systemctl";
    for (const auto& a : args) cmd += " " + a;
    return Errorf("%s failed: exit status %d", cmd.c_str(), code);
  }
  return Error();
}

Error Service::IsActive(bool* active) {
  int code = 0;
  Error err = env_.runner->Run(env_.systemctl, {"is-active", "--quiet", UnitName()}, &code);
  if (err) return err;
  // 0 active, 3 not active, 4 no such unit; anything else means the state
  // could not be read (for example no manager to ask).
  if (code != 0 && code != 3 && code != 4) {
    return Errorf("systemctl is-active --quiet %s failed: exit status %d", UnitName().c_str(), code);
  }
  *active = code == 0;
  return Error();
}

Error Service::Install() {
  if (UnitExists()) return Errorf("service %s already exists", config_.name.c_str());
  std::string executable = env_.executable;
  Error err;
  // The running program's path is looked up just when none was injected.
  if (executable.empty() && (err = ExecutablePath(&executable))) return err;
  std::string text;
  err = SystemdUnitText(config_, executable, &text);
  if (err) return err;
  err = fs::WriteNewFile(unit_path_, text, 0644);  // systemd reads it as root; no secret in it
  if (err) return err;
  // systemd works from what it has loaded, so it must reload before it is asked about the new
  // unit.
  err = Systemctl({"daemon-reload"});
  if (!err) {
    err = Systemctl({"enable", UnitName()});
    if (err) {
      // Take the unit out again so that a later install starts afresh.
      unlink(unit_path_.c_str());
      // The enable failure is what the caller is told; the unit file is gone either way.
      (void)Systemctl({"daemon-reload"});
      return err;
    }
    return Error();
  }
  // The reload itself failed, so the file is removed without asking for another; left behind, it
  // would make the next Install report that the service exists.
  unlink(unit_path_.c_str());
  return err;
}

Error Service::Uninstall() {
  if (!UnitExists()) return Errorf("service %s is not installed", config_.name.c_str());
  // Disabling comes before the delete because systemctl uses the unit file to find the links to
  // remove. If it fails the file stays, and Uninstall can be called again.
  Error err = Systemctl({"disable", UnitName()});
  if (err) return err;
  if (unlink(unit_path_.c_str()) != 0) {
    return Errorf("remove %s: %s", unit_path_.c_str(), std::strerror(errno));
  }
  return Systemctl({"daemon-reload"});
}

Error Service::Start() {
  if (!UnitExists()) return Errorf("service %s is not installed", config_.name.c_str());
  return Systemctl({"start", UnitName()});
}

Error Service::Stop() {
  if (!UnitExists()) return Errorf("service %s is not installed", config_.name.c_str());
  bool active = false;
  Error err = IsActive(&active);
  if (err) return err;
  if (!active) return Errorf("service %s is not running", config_.name.c_str());
  err = Systemctl({"stop", UnitName()});
  if (err) return err;
  // The clock starts after systemctl stop has returned, so the time that command takes is not part
  // of the limit.
  const auto deadline = std::chrono::steady_clock::now() + env_.stop_timeout;
  for (;;) {
    err = IsActive(&active);
    if (err) return err;
    if (!active) return Error();
    // Checked after the state, so even a zero timeout gets one look and a unit that ended during
    // the last sleep counts as stopped. With the defaults, 30000 ms at 50 ms a pause allows at
    // most about 600 rounds.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Errorf("service %s did not stop within %lld ms", config_.name.c_str(),
                    static_cast<long long>(env_.stop_timeout.count()));
    }
    std::this_thread::sleep_for(env_.poll_interval);
  }
}

// A handler whose Start fails is not sent Stop, so it must clean up after itself. The value
// wait_for_stop returns is not used.
Error Service::Run() {
  Error err = handler_->Start(*this);
  if (err) return err;
  env_.wait_for_stop();
  return handler_->Stop(*this);
}

Error Service::Logger(std::unique_ptr<ServiceLogger>* out) const {
  out->reset(new ServiceLogger(interactive_));
  return Error();
}

}  // namespace platform
