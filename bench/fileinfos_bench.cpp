// Times the RPC method "GetFileInfos" over catalogues of 10,000 and 100,000
// files: time per call as a client on loopback sees it (call sent, whole
// reply frame read) and the bytes of the reply on the wire, beside the
// catalogue's own listing (VelmoraDB::GetFileInfos) in the same run, with
// the ratio RPC / catalogue.
//
//   fileinfos_bench [folder, default /tmp]
//
// The catalogues are seeded directly, each in one transaction, with a
// throw-away bench key, and removed afterwards. The server listens on an
// ephemeral loopback port.
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/Logger.h"
#include "support/BenchUtil.h"
#include "support/RawRpcClient.h"
#include "support/ServedCatalogue.h"
#include "support/WireBytes.h"

namespace {

const char* const kBenchKey = benchutil::kListingBenchKey;
const int kRepeats = 5;

using benchutil::Check;

template <typename F>
double Best(F&& f) {
  return benchutil::Best(kRepeats, f);
}

void RunOne(const std::string& work, int files) {
  benchutil::ServedCatalogue served(work, files);
  datalayer::VelmoraDB& db = served.db;

  testutil::RawRpcClient client;
  if (!client.Connect(served.Port())) {
    std::fprintf(stderr, "cannot connect\n");
    std::exit(1);
  }
  const std::string call = testutil::WireBytes().Call("GetFileInfos", 1).Stop().Framed();
  size_t replyBytes = 0;
  const double rpc = Best([&] {
    std::string reply;
    if (!client.Send(call) || !client.ReadFrame(&reply)) {
      std::fprintf(stderr, "call failed\n");
      std::exit(1);
    }
    replyBytes = reply.size();
  });
  size_t rows = 0;
  const double catalogue = Best([&] {
    std::vector<datalayer::FileInfo> all;
    Check(db.GetFileInfos(&all), "GetFileInfos");
    rows = all.size();
  });
  client.Close();

  std::printf("%-8d %10zu %12.1f %14.1f %12.1f %7.2f\n", files, rows, rpc * 1e3, catalogue * 1e3,
              static_cast<double>(replyBytes) / (1 << 20), rpc / catalogue);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!benchutil::EnoughFreeSpace(dir, 200, 512)) return 1;
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output

  // The bench key reaches VelmoraDB through a key file of its own folder.
  std::string work = benchutil::MakeKeyedWorkDir(dir, "fileinfos_bench", kBenchKey);
  std::filesystem::create_directories(work + "/dat");

  std::printf("best of %d calls each\n", kRepeats);
  std::printf("%-8s %10s %12s %14s %12s %7s\n", "files", "listed", "rpc ms/call", "catalogue ms", "reply MiB",
              "ratio");
  RunOne(work, 10000);
  RunOne(work, 100000);
  std::filesystem::remove_all(work);
  return 0;
}
