// A catalogue of many media files served by the service's RPC handler on an
// ephemeral loopback port, for the benchmarks of the file listing. Made and
// filled on construction (with the listing benchmarks' key, in `work`, whose
// key file holds it); the server stops on destruction. Header-only: the
// benchmarks that use it link the RPC service.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "localfile/fileprocess.h"
#include "platform/thrift/TServer.h"
#include "process/SvcConf.h"
#include "support/BenchCatalogue.h"
#include "support/BenchUtil.h"
#include "app/Core.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace benchutil {

class ServedCatalogue {
 public:
  ServedCatalogue(const std::string& work, int files) {
    const std::string path = work + "/dat/file.dat";
    std::filesystem::remove(path);
    Check(datalayer::CreateCatalogue(path, kListingBenchKey), "create");
    PopulateFiles(path, kListingBenchKey, files);
    db.SetKeyBase(work);
    Check(db.Init(path), "init");
    handler.Init(db, engine, conf);
    core = std::make_unique<app::Core>(db, handler.EngineLink(), nullptr);
    handler.UseCore(core.get());
    processor = RPCService::NewThriftServiceProcessor(handler);
    server = std::make_unique<platform::thrift::TFramedServer>(processor.get());
    Check(server->Listen("127.0.0.1", 0), "listen");
    serving = std::thread([this] { (void)server->Serve(); });
  }
  ~ServedCatalogue() {
    server->Stop();
    serving.join();
  }
  ServedCatalogue(const ServedCatalogue&) = delete;
  ServedCatalogue& operator=(const ServedCatalogue&) = delete;

  uint16_t Port() const { return server->Port(); }

  datalayer::VelmoraDB db;

 private:
  process::SvcConf conf;
  localfile::ThumbProcess engine;  // never runs an import here
  thriftservice::ThriftServiceImpl handler;
  std::unique_ptr<app::Core> core;
  std::unique_ptr<RPCService::ThriftServiceProcessor> processor;
  std::unique_ptr<platform::thrift::TFramedServer> server;
  std::thread serving;
};

}  // namespace benchutil
