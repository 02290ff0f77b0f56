// Times `vlctl files --json` over a catalogue of 100,000 files against the
// one-call listing, "GetFileInfos" alone (call sent, whole reply frame
// read, nothing decoded), in the same run, and measures vlctl's peak resident
// memory against the size of that reply; then `search` over every file
// against `files --json`, `tag` of 1,000 ids, `untag` of 10 and `status`.
//
//   vlctl_bench [folder, default /tmp]
//
// The catalogue is seeded directly with a throw-away bench key and removed
// afterwards; the service's RPC handler serves it in this process on an
// ephemeral loopback port. vlctl runs as a child with its output to
// /dev/null; its peak memory is the child's maximum resident set (Measure).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/Logger.h"
#include "support/BenchUtil.h"
#include "support/RawRpcClient.h"
#include "support/ServedCatalogue.h"
#include "support/WireBytes.h"

extern char** environ;

namespace {

const int kRepeats = 5;
const int kFiles = 100000;

using benchutil::Check;

// The peak resident set of a program started from this large process would
// count this process's pages (the kernel carries them over through fork and
// exec), so vlctl is started by a small helper: this program run again with
// --measure, which starts vlctl itself and writes its seconds and peak
// resident set in bytes to a file.
int Measure(int argc, char** argv) {
  const std::string result = argv[2];
  const double start = benchutil::Now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[3], status);
    return 1;
  }
  FILE* f = std::fopen(result.c_str(), "w");
  if (f == nullptr) return 1;
  std::fprintf(f, "%.6f %ld\n", benchutil::Now() - start, ru.ru_maxrss * 1024L);
  std::fclose(f);
  (void)argc;
  return 0;
}

// Runs vlctl with `args` through the helper; the seconds it took and its
// peak resident set in bytes.
void RunVlctl(const std::string& self, const std::string& vlctl, const std::vector<std::string>& args,
              const std::string& result, double* seconds, long* maxRss) {
  std::vector<std::string> all = {self, "--measure", result, vlctl};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  FILE* f = std::fopen(result.c_str(), "r");
  if (f == nullptr || std::fscanf(f, "%lf %ld", seconds, maxRss) != 2) {
    std::fprintf(stderr, "no result from the helper\n");
    std::exit(1);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--measure") return Measure(argc, argv);
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!benchutil::EnoughFreeSpace(dir, 200, 512)) return 1;
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string vlctl =
      std::filesystem::path(self).parent_path().parent_path().string() + "/client/vlctl";
  if (access(vlctl.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no %s: build the vlctl target\n", vlctl.c_str());
    return 1;
  }

  std::string work = benchutil::MakeKeyedWorkDir(dir, "vlctl_bench", benchutil::kListingBenchKey);
  std::filesystem::create_directories(work + "/dat");
  std::optional<benchutil::ServedCatalogue> served;
  served.emplace(work, kFiles);

  testutil::RawRpcClient client;
  if (!client.Connect(served->Port())) {
    std::fprintf(stderr, "cannot connect\n");
    return 1;
  }
  const std::string call = testutil::WireBytes().Call("GetFileInfos", 1).Stop().Framed();
  // The call vlctl makes for `files --json`, an empty query: every file, newest first.
  const std::string listCall = testutil::WireBytes().Call("ListFiles", 2).Field(12, 1).Stop().Stop().Framed();
  size_t replyBytes = 0;
  const std::string address = "127.0.0.1:" + std::to_string(served->Port());
  // In turns, so that both sides see the same state of the page cache.
  double rpc = 1e30, list = 1e30, cli = 1e30, readOnly = 1e30;
  size_t listBytes = 0;
  double search = 1e30, tag = 1e30, untag = 1e30, status = 1e30;
  long rss = 0, searchRss = 0;
  std::vector<std::string> tagArgs = {"--address", address, "tag"};
  for (int id = 1; id <= 1000; ++id) tagArgs.push_back(std::to_string(id * 97));
  tagArgs.insert(tagArgs.end(), {"--label", "Bench"});
  std::vector<std::string> untagArgs = {"--address", address, "untag"};
  for (int id = 1; id <= 10; ++id) untagArgs.push_back(std::to_string(id * 97));
  untagArgs.insert(untagArgs.end(), {"--label", "Bench"});
  {
    double took = 0;
    long peak = 0;
    RunVlctl(self, vlctl, {"--address", address, "label", "add", "Bench"}, work + "/measured", &took, &peak);
  }
  for (int i = 0; i < kRepeats; ++i) {
    const double start = benchutil::Now();
    std::string reply;
    if (!client.Send(call) || !client.ReadFrame(&reply)) {
      std::fprintf(stderr, "call failed\n");
      return 1;
    }
    rpc = std::min(rpc, benchutil::Now() - start);
    replyBytes = reply.size();
    reply = std::string();
    const double listStart = benchutil::Now();
    if (!client.Send(listCall) || !client.ReadFrame(&reply)) {
      std::fprintf(stderr, "call failed\n");
      return 1;
    }
    list = std::min(list, benchutil::Now() - listStart);
    listBytes = reply.size();
    reply = std::string();
    double took = 0;
    long peak = 0;
    RunVlctl(self, vlctl, {"--address", address, "files", "--json"}, work + "/measured", &took, &peak);
    cli = std::min(cli, took);
    rss = std::max(rss, peak);
    // The same reply read and filtered, but nothing written: no file is in the recycle bin.
    RunVlctl(self, vlctl, {"--address", address, "files", "--trash", "--json"}, work + "/measured", &took, &peak);
    readOnly = std::min(readOnly, took);
    RunVlctl(self, vlctl, {"--address", address, "search", "--from", "1900-01-01", "--to", "2999-12-31", "--json"},
             work + "/measured", &took, &peak);
    search = std::min(search, took);
    searchRss = std::max(searchRss, peak);
    RunVlctl(self, vlctl, tagArgs, work + "/measured", &took, &peak);
    tag = std::min(tag, took);
    RunVlctl(self, vlctl, untagArgs, work + "/measured", &took, &peak);
    untag = std::min(untag, took);
    RunVlctl(self, vlctl, {"--address", address, "status"}, work + "/measured", &took, &peak);
    status = std::min(status, took);
  }
  client.Close();
  served.reset();
  std::filesystem::remove_all(work);

  std::printf("%d files, best of %d runs each\n", kFiles, kRepeats);
  std::printf("%-34s %10.1f ms\n", "GetFileInfos alone", rpc * 1e3);
  std::printf("%-34s %10.1f ms, %.1f MiB\n", "ListFiles alone (vlctl's call)", list * 1e3,
              static_cast<double>(listBytes) / (1 << 20));
  std::printf("%-34s %10.1f ms\n", "vlctl files --json", cli * 1e3);
  std::printf("%-34s %10.1f ms\n", "vlctl files --trash --json (none)", readOnly * 1e3);
  std::printf("%-34s %10.2f (target: at most 1.3)\n", "time vlctl / call", cli / rpc);
  std::printf("%-34s %10.2f\n", "time vlctl / its own call", cli / list);
  std::printf("%-34s %10.1f MiB\n", "reply on the wire", static_cast<double>(replyBytes) / (1 << 20));
  std::printf("%-34s %10.1f MiB\n", "vlctl peak resident memory", static_cast<double>(rss) / (1 << 20));
  std::printf("%-34s %10.2f (target: at most 2)\n", "memory vlctl / reply", static_cast<double>(rss) / replyBytes);
  std::printf("%-34s %10.1f ms, %.1f MiB\n", "vlctl search (all files) --json", search * 1e3,
              static_cast<double>(searchRss) / (1 << 20));
  std::printf("%-34s %10.2f (target: at most 1.5)\n", "search / files --json", search / cli);
  std::printf("%-34s %10.1f ms (target: at most 1000)\n", "vlctl tag of 1,000 ids", tag * 1e3);
  std::printf("%-34s %10.1f ms (target: at most 300)\n", "vlctl untag of 10 ids", untag * 1e3);
  std::printf("%-34s %10.1f ms (target: at most 200)\n", "vlctl status", status * 1e3);
  return 0;
}
