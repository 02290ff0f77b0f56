// Small helpers shared by the tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace testutil {

// A fresh folder below /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Limits the size of the files this process writes to `bytes` for its
// lifetime, with SIGXFSZ ignored: a write past the limit stops part way and
// fails with "File too large", as on a full disk. Both are restored after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction old_action_ {};
  rlimit old_limit_{};
};

std::string ReadFile(const std::string& path);
// Writes the file, creating missing parent folders.
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
// The threads of this process, from /proc/self/task.
int ThreadCount();

struct RunResult {
  int exit_code = -1;  // exit status, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv[0] (searched on PATH when it has no slash) with standard input on
// /dev/null, waits for it and captures both output streams.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd = "");

// Paths fixed at configure time.
std::string SourceDir();  // the repository
std::string BinaryDir();  // the build tree
std::string SharedDir();  // the shared folder beside the repository
std::string NetnsRun();   // SharedDir() + "/tools/netns-run"

}  // namespace testutil
