#include "VLServiceWorker.h"

#include <atomic>
#include <chrono>

#include "VLServiceStartup.h"
#include "app/Core.h"
#include "broadcast/SelfInfoBroadcast.h"
#include "platform/fault/FaultGuard.h"
#include "platform/fs/FolderAccess.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/net/PeerOwner.h"
#include "platform/process/Exit.h"
#include "platform/thrift/TServer.h"
#include "restapi/HttpService.h"
#include "thriftservice/RPCService/constants.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "util/svruuid.h"
#include "vlsversion/version.h"
#include "platform/qr/QrCode.h"
#include "localfile/folderwatch.h"
#include "localfile/loadpaths.h"
#include "webgallery/GalleryServer.h"
#include "webgallery/WebAddress.h"

namespace vlservice {

namespace {

// The one RPC handler object (over the catalogue, a copy of the import
// engine taken at the first call and the settings) and the application core
// over it, shared by the RPC server and the web gallery so that both see one
// import and one busy flag. Both live until the process ends.
std::atomic<app::Core*> gCore{nullptr};  // once sharedHandler has made it

thriftservice::ThriftServiceImpl* sharedHandler() {
  static thriftservice::ThriftServiceImpl* const handler = [] {
    auto* h = new thriftservice::ThriftServiceImpl();
    h->Init(dbSQLIT, tProcess, appConf);
    // The pairing text is the RPC handler's: its call into the phone link
    // stays the one arrow between two fronts.
    auto* core = new app::Core(dbSQLIT, h->EngineLink(), [h](std::string* text) { return h->GetAppLoginInfo(text); });
    h->UseCore(core);
    gCore.store(core);
    return h;
  }();
  return handler;
}

app::Core* sharedCore() {
  (void)sharedHandler();
  return gCore.load();
}

// Who the local listeners serve: the service's own user, root, a sudo user
// of a root console run and the users of [Main] RpcUsers. Unknown names are
// logged once.
const platform::net::PeerPolicy& ownerPolicy() {
  static const platform::net::PeerPolicy policy = [] {
    std::vector<std::string> unknown;
    platform::net::PeerPolicy p = platform::net::PolicyForProcess(appConf.RpcUsers(), &unknown);
    for (const std::string& name : unknown) {
      LOG_WARNINGF("RpcUsers: %s names no user of this computer; left out", vlog::Quote(name).c_str());
    }
    return p;
  }();
  return policy;
}

// The folder watch, once watchFolders has started it; it lives until the
// process ends.
std::atomic<localfile::FolderWatch*> gWatch{nullptr};

}  // namespace

void watchFolders(thriftservice::ThriftServiceImpl* handler) {
  if (!appConf.WatchFolders()) {
    LOG_INFO("WatchFolders is off: new files appear only by an import");
    return;
  }
  if (!dbSQLIT.IsOpen()) return;  // said by the ready line's place
  // The service's own folders start nothing: thumbnails (the setting, read
  // at each look), the gallery's previews, uploads with their partial files,
  // the catalogue's folder and the executable's own folders.
  std::vector<std::string> own = {appConf.UploadPath(), appCurPath + "/bin", appCurPath + "/conf",
                                  appCurPath + "/dfile"};
  const std::string thumbs = appConf.ThumbRootPath();
  if (!thumbs.empty()) own.push_back(localfile::ThumbRootOf(thumbs) + ".previews");
  const size_t slash = dbPath.find_last_of('/');
  if (slash != std::string::npos && slash > 0) own.push_back(dbPath.substr(0, slash));
  auto* watch = new localfile::FolderWatch(handler->tp->SetUp(), localfile::WatchOptionsFrom(appConf, own), nullptr);
  watch->Start();
  gWatch.store(watch);
  sharedCore()->watch().Use(watch);
}

void StopWatch() {
  if (localfile::FolderWatch* w = gWatch.load()) w->Stop();
}

void doWork() {
  LOG_DEBUG("VLService Running!");

  // The device link: the catalogue, a copy of the import engine taken now,
  // the port and the settings. Its server thread ends the process with exit
  // code 1 when it cannot listen; the result of the start is always true.
  restapi::HttpService::GetInstance().InitHttpService(dbSQLIT, tProcess, "1012", appConf);
  (void)restapi::HttpService::GetInstance().StartHttpService();

  WaitGroup group;
  throwsPanic(mainLoop, group);
}

void StopImport(std::chrono::milliseconds bound) {
  app::Core* core = gCore.load();
  if (core == nullptr || !core->import().Running()) return;
  LOG_INFO("the service stops: stopping the import first");
  if (!core->import().StopWithin(bound)) {
    LOG_WARNINGF("the import has not ended %lld s after its stop; the service stops anyway",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
  }
}

bool throwsPanic(const std::function<void(WaitGroup&)>& operation, WaitGroup& group) {
  return platform::RunGuarded("mainLoop", [&] { operation(group); });
}

void mainLoop(WaitGroup& /*group*/) {
  broadcastServiceInfo();
  thrift_service(web_gallery());
}

std::string web_gallery() {
  const std::string address = appConf.WebAddress(webgallery::kDefaultWebAddress);
  std::string host, port;
  if (Error err = webgallery::ParseWebAddress(address, &host, &port)) {
    LOG_ERRORF("WebAddress: %s; the web gallery is off", err.message().c_str());
    return std::string();
  }
  webgallery::GalleryConfig config;
  config.host = host;
  config.port = port;
  config.appDir = appCurPath;
  // The previews lie below the thumbnail folder as it is at start, in a
  // folder of their own.
  const std::string thumbs = appConf.ThumbRootPath();
  if (!thumbs.empty()) config.previewFolder = localfile::ThumbRootOf(thumbs) + ".previews";
  config.previewCapBytes = appConf.PreviewCacheMiB() << 20;
  config.qrSvg = [](const std::string& text, std::string* svg) -> Error {
    platform::qr::QrMatrix m;
    if (Error err = platform::qr::Encode(text, &m)) return err;
    *svg = platform::qr::RenderSvg(m);
    return Error();
  };
  // Like the RPC server's, the gallery and its gate live until the process
  // ends.
  auto* gallery = new webgallery::GalleryServer(sharedCore(), config);
  auto* gate = new platform::net::PeerGate("web gallery", ownerPolicy());
  LOG_INFOF("web gallery serves %s", platform::net::PolicyText(gate->policy()).c_str());
  if (Error err = gallery->Start([gate](int fd, const sockaddr_in&) { return gate->Admit(fd); })) {
    LOG_ERRORF("web gallery: %s; the service runs on without it", err.message().c_str());
    return std::string();
  }
  return "http://" + host + ":" + std::to_string(gallery->Port()) + "/";
}

void broadcastServiceInfo() {
  broadcast::SelfInfoBroadcast info;
  info.serverVer = vlsversion::version;
  info.serverUUID = util::GetSvrUUID();
  info.restPort = broadcast::kBroadcastPortText;
  if (Error err = info.Broadcast()) LOG_ERROR(err.message());
}

void thrift_service(const std::string& galleryUrl) {
  // The handler object (over the catalogue, a copy of the import engine taken
  // now and the settings), its processor, the admission gate and the server live until the
  // process ends: connection threads use them to the last moment, so they
  // are never destroyed.
  watchFolders(sharedHandler());
  auto* processor = RPCService::NewThriftServiceProcessor(*sharedHandler()).release();
  // Framed transport (frames up to 16,384,000 bytes), binary protocol with
  // strict headers written and both forms read, one thread per connection,
  // at most platform::thrift::kMaxConnections connections at once.
  auto* server = new platform::thrift::TFramedServer(processor);
  // Every local account can reach 127.0.0.1: only the service's own user,
  // root, a sudo user of a root console run and the users of [Main] RpcUsers
  // are served.
  auto* gate = new platform::net::PeerGate("rpc server", ownerPolicy());
  LOG_INFOF("rpc server serves %s", platform::net::PolicyText(gate->policy()).c_str());
  server->SetAdmission([gate](int fd) { return gate->Admit(fd); });
  if (Error err = server->SetAddress(RPCService::kServiceAddress)) {
    LOG_ERRORF("Error! %s", err.message().c_str());
    platform::ExitProcess(1);
  }
  LOG_DEBUGF("thrift server in %s", RPCService::kServiceAddress);
  // Fails when the port is taken, and Serve returns only when accepting
  // stops for good; the service then runs on without the RPC interface.
  Error err = server->Listen(RPCService::kServiceHost, RPCService::kServicePort);
  if (!err) {
    announceReady(galleryUrl);
    err = server->Serve();
  }
  if (err) LOG_ERRORF("RPC server ended: %s", err.message().c_str());
}

void announceReady(const std::string& galleryUrl) {
  // The device link's server thread binds its port on its own; a port it
  // cannot bind ends the process, so waiting here is bounded by that.
  const uint16_t phonePort = restapi::HttpService::GetInstance().WaitListening(std::chrono::seconds(30));
  if (phonePort == 0) {
    LOG_WARNING("the phone API is not listening after 30 s; RPC is ready on " +
                std::string(RPCService::kServiceAddress));
    return;
  }
  // No catalogue, no "ready": the reason with its fix takes the line's place.
  if (!dbSQLIT.IsOpen()) {
    LOG_ERROR(dbSQLIT.NotReady());
    return;
  }
  // A folder the service cannot create or write is named on the line itself.
  std::string warnings;
  const struct {
    const char* what;
    std::string path;
  } folders[] = {{"thumbnail folder", appConf.ThumbRootPath()}, {"upload folder", appConf.UploadPath()}};
  for (const auto& f : folders) {
    if (Error err = platform::fs::FolderUsable(f.path)) warnings += std::string("; warning: the ") + f.what + " " + err.message();
  }
  const std::string line = "ready: RPC on " + std::string(RPCService::kServiceAddress) + ", phones on port " +
                           std::to_string(phonePort) + ", gallery " +
                           (galleryUrl.empty() ? std::string("off (see above)") : galleryUrl) + "; catalogue " + vlog::Quote(dbPath) + ", thumbnails " +
                           vlog::Quote(appConf.ThumbRootPath()) + ", uploads " + vlog::Quote(appConf.UploadPath()) +
                           warnings;
  if (warnings.empty()) {
    LOG_INFO(line);
  } else {
    LOG_WARNING(line);
  }
}

}  // namespace vlservice
