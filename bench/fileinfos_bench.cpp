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

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "localfile/fileprocess.h"
#include "platform/log/Logger.h"
#include "platform/sql/DB.h"
#include "platform/thrift/TServer.h"
#include "process/SvcConf.h"
#include "support/BenchUtil.h"
#include "support/RawRpcClient.h"
#include "support/WireBytes.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace {

const char kBenchKey[] = "BE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3E";
const int kRepeats = 5;

using benchutil::Check;

// One root path and `files` media files with full-length texts, each with
// its detail and detail link, in one transaction.
void Populate(const std::string& path, int files) {
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = kBenchKey;
  std::unique_ptr<sql::DB> db;
  Check(sql::DB::Open(opts, &db), "open");
  std::unique_ptr<sql::Tx> tx;
  Check(db->Begin(true, &tx), "begin");
  std::unique_ptr<sql::Stmt> root;
  Check(tx->Prepare("INSERT INTO FileLoadPath(FileLoadPathId, ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                    "FilePath, ThumbnailPath) VALUES (1, '2020-01-01 00:00:00', 0, '/srv/photos', "
                    "'/srv/VelmoraThumb/', '', '')",
                    &root),
        "prepare");
  Check(root->Exec({}), "root");
  root.reset();
  std::unique_ptr<sql::Stmt> file, detail, link;
  Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, "
                    "ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
                    "ThumbnailPath, Sketch, FileDetail) VALUES (2,1,?,0,?,?,?,0,?,?,?,0,?,?,0,?,'','')",
                    &file),
        "prepare");
  Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail) VALUES "
                    "(?, '20200101000000', '20200101000000', '', '', '')",
                    &detail),
        "prepare");
  Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link), "prepare");
  for (int i = 0; i < files; ++i) {
    char when[32], md5[40], name[64], rel[96], thumb[96];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 2015 + i % 5, 1 + i % 12, 1 + i % 28,
                  i % 24, i % 60, (i / 60) % 60);
    std::snprintf(md5, sizeof md5, "%032X", i);
    std::snprintf(name, sizeof name, "IMG_%06d.jpg", i);
    std::snprintf(rel, sizeof rel, "/%04d/%02d/IMG_%06d.jpg", 2015 + i % 5, 1 + i % 12, i);
    std::snprintf(thumb, sizeof thumb, "%04d/%02d/%s.png", 2015 + i % 5, 1 + i % 12, md5);
    sql::ExecResult res;
    Check(file->Exec({std::string(name), std::string("2020-01-01 00:00:00"), std::string(when), std::string(when),
                      int64_t{3000000} + i, std::string(md5), std::string(rel), int64_t{31230400},
                      int64_t{121473700}, std::string(thumb)},
                     &res),
          "file");
    const int64_t fileId = res.last_insert_id;
    Check(detail->Exec({fileId}, &res), "detail");
    Check(link->Exec({fileId, res.last_insert_id}), "link");
  }
  file.reset();
  detail.reset();
  link.reset();
  Check(tx->Commit(), "commit");
}

template <typename F>
double Best(F&& f) {
  return benchutil::Best(kRepeats, f);
}

void RunOne(const std::string& work, int files) {
  const std::string path = work + "/dat/file.dat";
  std::filesystem::remove(path);
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  Populate(path, files);

  datalayer::VelmoraDB db;
  db.SetKeyBase(work);
  Check(db.Init(path), "init");
  process::SvcConf conf;
  localfile::ThumbProcess engine;  // never runs an import here
  thriftservice::ThriftServiceImpl handler;
  handler.Init(db, engine, conf);
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  platform::thrift::TFramedServer server(processor.get());
  Check(server.Listen("127.0.0.1", 0), "listen");
  std::thread serving([&] { (void)server.Serve(); });

  testutil::RawRpcClient client;
  if (!client.Connect(server.Port())) {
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
  server.Stop();
  serving.join();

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
