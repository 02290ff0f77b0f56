// A handler object over a new catalogue, settings read from a temporary
// settings file, and an import engine copy (set up only where a test asks),
// with the application core over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Core.h"
#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"
#include "support/CatalogueFixture.h"
#include "support/TestUtil.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace handlertest {

using Res = std::optional<RPCService::Result_>;

inline int32_t Code(const Res& r) { return r ? r->Result_ : -1; }

class HandlerEnv {
 public:
  explicit HandlerEnv(bool open = true) {
    cfg = work / "config.cfg";
    testutil::WriteFile(cfg, "\n[Main]\nThumbRootPath: " + work / "thumbs" + "\nUploadPath: " +
                                 work / "up" + "\n");
    Error confErr = conf.InitCfgFile(cfg);
    EXPECT_FALSE(confErr) << confErr.message();
    if (open) {
      db.SetKeyBase(cat.dir().path());
      Error err = db.Init(cat.path());
      EXPECT_FALSE(err) << err.message();
    }
    impl.Init(db, engine, conf);
    core = std::make_unique<app::Core>(db, impl.EngineLink(),
                                       [this](std::string* text) { return impl.GetAppLoginInfo(text); });
    impl.UseCore(core.get());
  }

  testutil::CatalogueFixture cat;
  testutil::TempDir work;
  std::string cfg;
  datalayer::VelmoraDB db;
  process::SvcConf conf;
  localfile::ThumbProcess engine;  // not set up: imports are refused
  thriftservice::ThriftServiceImpl impl;
  std::unique_ptr<app::Core> core;  // over impl's engine copy; what impl and the gallery go through
};

}  // namespace handlertest
