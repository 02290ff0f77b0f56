// Hashes one large file with GetFileMD5Str and with `openssl md5` in the same
// run and prints the ratio of their speeds (ours / openssl; target >= 0.95).
//
//   md5_bench [size in MiB, default 1024] [folder, default /tmp]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/BenchUtil.h"
#include "util/md5.h"

// Writes a temporary file of pseudo-random data, checks that both hashers agree on it, and only
// then times them in alternating rounds, keeping the fastest round of each. The openssl side runs
// as a child process whose output comes back through a pipe, so its time includes starting the
// process. Once created, the file is unlinked on each return path.
extern char** environ;

namespace {

using benchutil::Seconds;

// Runs `openssl md5 -r path` and returns the upper-cased digest it prints.
std::string OpensslMd5(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> args = {"openssl", "md5", "-r", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // null ends the list.
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "openssl", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its own write end first, or the read loop would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // After a failed spawn `pid` is not set, so this return has to come before waitpid.
  if (rc != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() < 32) return "";
  std::string hex = out.substr(0, 32);
  // main compares the two digests exactly, so letter case matters.
  std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  std::string dir = argc > 2 ? argv[2] : "/tmp";
  // strtoull gives 0 for text that is not a number, so that ends here too.
  if (mib == 0) {
    std::fprintf(stderr, "size must be at least 1 MiB\n");
    return 2;
  }
  if (!benchutil::EnoughFreeSpace(dir, mib, 512)) return 1;

  std::string path = dir + "/md5_bench.XXXXXX";
  // mkstemp replaces the X's inside `path` itself, so later uses name the real file.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  std::mt19937_64 rng(42);
  std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
  for (unsigned long long i = 0; i < mib; ++i) {
    for (auto& w : block) w = rng();
    if (write(fd, block.data(), 1 << 20) != (1 << 20)) {
      std::perror("write");
      close(fd);
      unlink(path.c_str());
      return 1;
    }
  }
  // Flushed now, so that write-back does not run into the timed rounds.
  fsync(fd);
  close(fd);
  std::printf("file: %s, %llu MiB\n", path.c_str(), mib);

  // First pass warms the page cache for both.
  std::string ours = util::GetFileMD5Str(path);
  std::string theirs = OpensslMd5(path);
  if (ours.empty() || ours != theirs) {
    std::fprintf(stderr, "digests differ: GetFileMD5Str %s, openssl %s\n", ours.c_str(), theirs.c_str());
    unlink(path.c_str());
    return 1;
  }

  const int rounds = 3;
  double best_ours = 1e99, best_openssl = 1e99;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    util::GetFileMD5Str(path);
    best_ours = std::min(best_ours, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    OpensslMd5(path);
    best_openssl = std::min(best_openssl, Seconds(t0));
  }
  unlink(path.c_str());

  double ours_speed = mib / best_ours, openssl_speed = mib / best_openssl;
  std::printf("GetFileMD5Str: %.1f MiB/s (best of %d)\n", ours_speed, rounds);
  std::printf("openssl md5:   %.1f MiB/s (best of %d)\n", openssl_speed, rounds);
  // With 1024 MiB, 2.0 s against 1.6 s gives 512 / 640 = 0.800, below target; the exit status is
  // still 0.
  double ratio = ours_speed / openssl_speed;
  std::printf("ratio: %.3f (target >= 0.95) %s\n", ratio, ratio >= 0.95 ? "ok" : "BELOW TARGET");
  return 0;
}
