#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/log/Quote.h"

extern char** environ;

namespace platform {

Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                 ProgramResult* result) {
  return RunProgramIn("", program, args, result);
}

Error RunProgramIn(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& args, ProgramResult* result) {
  *result = ProgramResult();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int setup = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (setup == 0) setup = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (setup == 0) setup = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // No descriptor of the service beyond the standard streams reaches the
  // child, not even one a library opened without close-on-exec: a tool that
  // outlives the service must not keep its listening socket, or the next
  // start cannot bind the port.
  if (setup == 0) setup = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (setup == 0 && !folder.empty()) setup = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (setup != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Errorf("start %s: %s", program.c_str(), std::strerror(setup));
  }

  // The child starts with default signal handling and an empty mask, whatever
  // the service blocked or ignored for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return Errorf("start %s: %s", vlog::Quote(program).c_str(), std::strerror(rc));
  }
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno == EINTR) continue;
    const int e = errno;
    return Errorf("wait %s: %s", vlog::Quote(program).c_str(), std::strerror(e));
  }
  if (WIFEXITED(status)) {
    result->exited = true;
    result->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result->exit_code = WTERMSIG(status);
  }
  return Error();
}

}  // namespace platform
