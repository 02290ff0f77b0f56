/*
 * Runs the device link's HTTP server and keeps the state its requests share. InitHttpService fills
 * the object, StartHttpService starts a thread, and that thread builds the routes, listens and
 * serves until the destructor stops it or serving fails, which ends the process. Two locks split
 * the state: serverMu_ covers the server's start and stop, clientInfosLock covers the pairing
 * code, the device and upload tables and the open partial files. The table helpers expect the
 * second lock to be held already, while CreateAppLoginInfo and CurrentRegCode take it themselves.
 */
#include "restapi/HttpService.h"


#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "datalayer/database.h"
#include "platform/log/Log.h"
#include "platform/process/Exit.h"
#include "platform/process/FileLimit.h"
#include "platform/random/RandomHex.h"
#include "process/SvcConf.h"
#include "util/netutil.h"
#include "util/svruuid.h"

namespace restapi {

void WaitCounter::Add(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  n_ += n;
}

void WaitCounter::Done() {
  std::lock_guard<std::mutex> lock(mu_);
  // The test is for zero or below, matching Wait, so a surplus Done cannot leave a waiter asleep.
  if (--n_ <= 0) zero_.notify_all();
}

void WaitCounter::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  // The condition is tested before sleeping, so a Done that came before this call is not missed.
  zero_.wait(lock, [this] { return n_ <= 0; });
}

namespace {

int64_t SteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

HttpService::HttpService() : selfIPs(util::GetSelfIPs), uploadClock(SteadyMillis), wallClock(WallSeconds) {}

// The stop flag is set and the thread handle moved out under serverMu_, but the join happens after
// the lock is released: serve() takes the same lock once Serve returns, so joining while holding
// it would deadlock.
HttpService::~HttpService() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(serverMu_);
    // Covers a server thread that has not published server_ yet: serve() sees the flag and returns
    // before it serves.
    stopped_ = true;
    if (server_) server_->Stop();
    thread = std::move(serverThread_);
  }
  if (thread.joinable()) thread.join();
  WaitForSweep();
}

HttpService& HttpService::GetInstance() {
  // A function-local static is made exactly once, also when two threads call
  // first at the same moment.
  static HttpService* instance = new HttpService();  // lives until the process ends
  return *instance;
}

// The lock is held only in short blocks because LoadLocalAuthInfo and RemoveStalePartialFiles must
// be called without it. The tables are emptied first, so the loaded devices are not wiped again.
void HttpService::InitHttpService(datalayer::VelmoraDB& db, const localfile::ThumbProcess& tp,
                                  const std::string& port, process::SvcConf& conf) {
  database = &db;
  tProcess = tp;
  listenPort = port;
  appConf = &conf;
  {
    platform::WriterLock lock(clientInfosLock);
    clientInfos.clear();
    fileInfos.clear();
  }
  hSState = 0;
  isHSStop = false;
  // The catalogue has logged why; phones that cannot be loaded log in again.
  (void)LoadLocalAuthInfo();
  RemoveStalePartialFiles();
  platform::WriterLock lock(clientInfosLock);
  // The start-up sweep counts as the last one, so announcements start another only after a full
  // uploadLimits.sweepEvery.
  lastSweep = UploadNow();
}

bool HttpService::StartHttpService() {
  if (hSState != 0 && hSState != 3) return true;
  // Counted up before the thread exists: otherwise Wait could find 0 and return before the thread
  // has begun.
  wgStart.Add(1);
  {
    std::lock_guard<std::mutex> lock(serverMu_);
    serverThread_ = std::thread(&HttpService::httpService, this);
  }
  wgStart.Wait();
  return true;
}

void HttpService::httpService() {
  wgStart.Done();
  wgStop.Add(1);
  LOG_DEBUG("httpService start ..");
  Error err = serve();
  if (!err) return;  // stopped by its owner (tests)
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The stamp takes 19 characters and a terminating zero, so 32 bytes are enough.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + err.message() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  LOG_ERRORF("httpService: %s", err.message().c_str());
  platform::ExitProcess(1);
}

// Each handler is bound to this object by pointer, so the router must not outlive the service.
Error HttpService::MakeWebApi(std::unique_ptr<WebApi>* out) {
  auto bind = [this](void (HttpService::*handler)(ResponseWriter&, const Request&)) {
    return RouteHandler([this, handler](ResponseWriter& w, const Request& r) { (this->*handler)(w, r); });
  };
  // "/check" and "/manlogo" never take clientInfosLock: they are answered on
  // the server's I/O threads and never queue behind requests that wait for it.
  constexpr bool kOnIoThread = true;
  return WebApi::MakeRouter(
      {
          {"GET", "/check", bind(&HttpService::HttpServiceCheck), kOnIoThread},
          {"POST", "/check", bind(&HttpService::HttpServiceCheck), kOnIoThread},
          {"POST", "/auth", bind(&HttpService::LocalLogin)},
          {"POST", "/uploadquery", bind(&HttpService::LastUploadFileDateQuery)},
          {"POST", "/uploadrequest", bind(&HttpService::UploadFileRequest)},
          {"POST", "/file", bind(&HttpService::UploadFile)},
          {"POST", "/manlogo", bind(&HttpService::TestServcie), kOnIoThread},
      },
      out);
}

// Returns no error only when stopped_ is set; any other end of serving, even one without an error,
// comes back as an error and makes httpService end the process.
Error HttpService::serve() {
  std::unique_ptr<WebApi> api;
  if (Error err = MakeWebApi(&api)) return Errorf("httpService: routes: %s", err.message().c_str());
  // Connections cost descriptors: take all the open-file limit allows.
  (void)platform::RaiseOpenFileLimit();
  // The phone's page answers its own GETs; everything else goes to the routes.
  auto front = std::make_unique<LinkFront>(api.get());
  // The server points to the front and the front to the API. The locals are made in that order, so
  // an early return destroys the server first.
  auto server = std::make_unique<platform::http::HttpServer>(front.get(), limits);
  if (Error err = server->Listen(listenHost, listenPort)) return err;
  platform::http::HttpServer* running = nullptr;
  {
    std::lock_guard<std::mutex> lock(serverMu_);
    if (stopped_) return Error();
    api_ = std::move(api);
    front_ = std::move(front);
    server_ = std::move(server);
    // Serve runs on this plain pointer without serverMu_, which leaves the destructor free to take
    // the lock and call Stop.
    running = server_.get();
    // Asks the server, not listenPort, because port "0" lets the system choose the number.
    listening_ = running->Port();
    listeningCv_.notify_all();
  }
  // server_ is destroyed only after this thread has been joined.
  Error err = running->Serve();
  std::lock_guard<std::mutex> lock(serverMu_);
  if (stopped_) return Error();
  return err ? err : Error("httpService: the server stopped serving");
}

// Answers 0 when the time runs out before the server listens.
uint16_t HttpService::WaitListening(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(serverMu_);
  listeningCv_.wait_for(lock, timeout, [this] { return listening_ != 0; });
  return listening_;
}

// Tries up to 2000 times with a processor pause between tries, then falls back to a blocking Lock,
// so the constructor returns only with the lock held.
ClientInfosHold::ClientInfosHold(HttpService& link) : mu_(link.clientInfosLock) {
  for (int i = 0; i < 2000; ++i) {
    if (mu_.TryLock()) return;
    __builtin_ia32_pause();
  }
  mu_.Lock();
}

ClientInfosHold::~ClientInfosHold() { mu_.Unlock(); }

bool HttpService::HasExistUploadFileInfo(const std::string& md5, UploadFileInfo** entry) {
  *entry = fileInfos.Find(md5);
  return *entry != nullptr;
}

bool HttpService::AddNewFileInfo(const UploadFileInfo& entry) {
  partialFiles.Close(entry.FMd5);  // the open file belonged to the entry replaced
  // Stamping the entry with the current upload time restarts its idle period for ExpireUploads.
  fileInfos.Put(entry, UploadNow());
  return true;
}

bool HttpService::RemoveFileInfo(const std::string& md5) {
  partialFiles.Close(md5);
  fileInfos.Remove(md5);
  return true;
}

const std::string& ServerIdentifier() {
  static const std::string id = util::GetSvrUUID();
  return id;
}

Error NewPairingCode(std::string* out) {
  if (platform::RandomUpperHex(16, out)) return Error("no random bytes for a pairing code");
  return Error();
}

// Addresses and code are prepared before the lock is taken, which keeps the hold to one
// assignment. Two addresses A and B are joined as "A|B"; none gives an empty text. A failed random
// source returns early, with `out` still empty.
Error HttpService::CreateAppLoginInfo(AppLoginInfo* out) {
  *out = AppLoginInfo();
  std::string ips;
  for (const std::string& ip : selfIPs()) {
    if (!ips.empty()) ips += "|";
    ips += ip;
  }
  std::string code;
  if (Error err = NewPairingCode(&code)) return err;
  {
    ClientInfosHold hold(*this);
    // Replaces the previous code, so only the newest one is kept.
    RegCode = code;
  }
  out->IPs = std::move(ips);
  out->SvrUUID = ServerIdentifier();
  out->RegCode = std::move(code);
  return Error();
}

std::string HttpService::CurrentRegCode() {
  platform::WriterLock lock(clientInfosLock);
  return RegCode;
}

}  // namespace restapi
