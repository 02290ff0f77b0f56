/*
 * Gives the benchmarks their timing, failure handling, scratch files and a baseline run of the
 * sqlcipher shell. For the baseline, a script that starts with the preamble is written to a file,
 * which the shell then reads as its input while the steady clock runs. Errors passed to Check and
 * a failed shell run end the process, whereas a shortage of disk space is printed and left to the
 * caller.
 */
#include "support/BenchUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sql/DB.h"

extern char** environ;

namespace benchutil {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Check(const Error& err, const char* what) {
  if (err) {
    std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
    // std::exit does not destroy the callers' local objects, so nothing they would tidy up on
    // leaving is tidied here.
    std::exit(1);
  }
}

bool EnoughFreeSpace(const std::string& dir, unsigned long long needMib, unsigned long long spareMib) {
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) != 0) {
    std::perror(dir.c_str());
    return false;
  }
  // Multiplied first, then shifted from bytes to MiB, rounding down: 1000 free blocks of 4096
  // bytes are 4096000 bytes, which gives 3.
  unsigned long long availMib = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize >> 20;
  if (availMib >= needMib + spareMib) return true;
  if (spareMib > 0) {
    std::fprintf(stderr, "not enough free space in %s: %llu MiB free, %llu MiB needed (+%llu spare)\n", dir.c_str(),
                 availMib, needMib, spareMib);
  } else {
    std::fprintf(stderr, "not enough free space in %s: %llu MiB free, %llu MiB needed\n", dir.c_str(), availMib,
                 needMib);
  }
  return false;
}

datalayer::MediaFileRecord SamplePhoto(const std::string& name, const std::string& md5) {
  datalayer::MediaFileRecord r;
  r.FileTypeId = 2;
  r.RootPathId = 1;
  r.FilePath = "/" + name;
  r.ThumbnailPath = "/" + md5 + ".png";
  r.FileName = name;
  r.CreateTime = "2024-01-01 00:00:00";
  r.ModifyTime = "2024-01-01 00:00:00";
  r.FileSize = 123456;
  r.FileMD5 = md5;
  return r;
}

std::string MakeKeyedWorkDir(const std::string& dir, const std::string& name, const char* key) {
  // The process id keeps runs going on at the same time in separate folders.
  std::string work = dir + "/" + name + "." + std::to_string(getpid());
  std::filesystem::create_directories(work + "/conf");
  std::ofstream(work + "/conf/catalogue.key") << key << "\n";
  return work;
}

std::string WriteScript(const std::string& dir, const std::string& name, const std::string& body) {
  std::string p = dir + "/" + name + ".sql";
  std::ofstream(p) << body;
  return p;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The key must come first, before anything reads the database. The minus sign makes SQLite take
// the cache size as KiB instead of pages.
std::string ShellPreamble(const char* key) {
  // The one place a key goes into SQL text: the shell needs it so, and it is
  // a throw-away bench key.
  return std::string("PRAGMA key = \"") + key + "\";\nPRAGMA cipher_page_size = 4096;\n" +
         "PRAGMA cache_size = -" + std::to_string(sql::ConnOptions().cache_kib) + ";\n";
}

double ShellSeconds(const std::string& db, const std::string& script, const std::vector<std::string>& extraArgs) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"sqlcipher", "-batch"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.push_back(db);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete here and stay unchanged until
  // the shell is started.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double start = Now();
  pid_t pid;
  int rc = posix_spawnp(&pid, "sqlcipher", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start sqlcipher\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double took = Now() - start;
  // A shell killed by a signal has no exit status, so WIFEXITED is tested first.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "sqlcipher failed on %s\n", script.c_str());
    std::exit(1);
  }
  return took;
}

}  // namespace benchutil
