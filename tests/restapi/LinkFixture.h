// LinkFixture: a device link over a new catalogue, driven through its JSON
// API without a socket, as the server's connection threads drive it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "support/CatalogueFixture.h"

namespace linktest {

struct Answer {
  unsigned status = 0;
  std::string body;
  std::string contentType;
  std::string poweredBy;
};

struct LinkFixture {
  testutil::CatalogueFixture fx;
  datalayer::VelmoraDB db;
  localfile::ThumbProcess tp;
  process::SvcConf conf;
  std::unique_ptr<restapi::HttpService> link;
  std::unique_ptr<restapi::WebApi> api;

  explicit LinkFixture(bool open = true) {
    if (open) {
      EXPECT_FALSE(db.Init(fx.path()));
    }
    Restart();
  }

  // A new service object over the same catalogue, as after a restart.
  void Restart() {
    api.reset();
    link = std::make_unique<restapi::HttpService>();
    link->selfIPs = [] { return std::vector<std::string>{"10.77.0.1"}; };
    link->InitHttpService(db, tp, "0", conf);
    Error err = link->MakeWebApi(&api);
    EXPECT_FALSE(err) << err.message();
  }

  Answer Call(const std::string& method, const std::string& path, const std::string& body) {
    platform::http::Request req{method, path, body, {}};
    platform::http::Response res;
    api->Serve(req, &res);
    Answer a;
    a.status = res.status;
    a.body = res.body;
    for (const auto& [name, value] : res.headers) {
      if (name == "Content-Type") a.contentType = value;
      if (name == "X-Powered-By") a.poweredBy = value;
    }
    return a;
  }

  // A fresh pairing code.
  std::string Pair() {
    restapi::AppLoginInfo info;
    EXPECT_FALSE(link->CreateAppLoginInfo(&info));
    return info.RegCode;
  }

  // The link's tables, read under clientInfosLock as a request reads them.
  size_t Devices() {
    restapi::HttpService& s = *link;
    restapi::ClientInfosHold hold(s);
    return s.clientInfos.size();
  }
  // A copy of the device entry filed under `auth`; an empty entry when none is.
  restapi::HttpServiceAuth Device(const std::string& auth) {
    restapi::HttpService& s = *link;
    restapi::ClientInfosHold hold(s);
    auto it = s.clientInfos.find(auth);
    return it == s.clientInfos.end() ? restapi::HttpServiceAuth() : it->second;
  }
  size_t Uploads() {
    restapi::HttpService& s = *link;
    restapi::ClientInfosHold hold(s);
    return s.fileInfos.size();
  }
  size_t OpenPartialFiles() {
    restapi::HttpService& s = *link;
    restapi::ClientInfosHold hold(s);
    return s.partialFiles.OpenCount();
  }
};

}  // namespace linktest
