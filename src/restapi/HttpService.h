// HttpService: the device link's one service object.
//
// Made on the first GetInstance, from any thread, exactly once, and kept for
// the life of the process. The service host fills it (InitHttpService) with
// the catalogue, a copy of the import engine, the port and the settings, and
// starts the phone API's HTTP server on a thread of its own
// (StartHttpService). The RPC service reaches it to make a new pairing code
// (CreateAppLoginInfo).
//
// Locking: clientInfosLock is the device link's one lock, always taken
// exclusively and never twice by one thread. It guards clientInfos,
// fileInfos, RegCode, partialFiles, the fields of device entries that change
// after the login and the upload entries (the entries are reached through
// the tables, so the lock analysis sees only the tables). The routes
// "/auth", "/uploadquery", "/uploadrequest" and "/file" take it once per
// request, after decoding (and after the server-identifier test where the
// route has one), and hold it until their answer is decided; the table
// operations below are called with it held (REQUIRES) and never take it.
// "/check" and "/manlogo" never take it. It is taken before any lock of the
// catalogue, the settings or the import engine, never after.
//
// Pairing and auth codes are secrets: they are never written to the log,
// printed or put into an error text.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "localfile/fileprocess.h"
#include "platform/base/Error.h"
#include "platform/base/Mutex.h"
#include "platform/http/HttpServer.h"
#include "restapi/LinkFront.h"
#include "restapi/upload/PartialFiles.h"
#include "restapi/upload/PartialSweep.h"
#include "restapi/upload/UploadFileInfo.h"
#include "restapi/upload/UploadTable.h"
#include "restapi/web_api.h"

namespace datalayer {
class VelmoraDB;
struct FileLabel;
struct UploadMark;
}
namespace process {
class SvcConf;
}

namespace restapi {

// One paired device: made by a login or by the load at start-up, filed in
// the device table under its AuthCode and never removed while the process
// runs. The fields from DeviceLabelId on change after the login, under
// clientInfosLock.
struct HttpServiceAuth {
  int64_t HSAState = 0;
  std::string DeviceName;
  std::string DeviceUUID;
  std::string AuthCode;
  std::string LoginTime;  // "YYYY-MM-DD hh:mm:ss"; empty for an entry loaded at start-up
  int64_t Lat = 0;        // degrees x 1,000,000
  int64_t Long = 0;
  int64_t DeviceLabelId = 0;       // the device's own label; 0 while unknown
  std::string LastUploadFileTime;  // milliseconds since 1970 as text; empty for none
  int64_t LastFileCreateYear = 0;
  int64_t LastFileCreateMonth = 0;
  int64_t LastFileLabelId = 0;
  int64_t UploadRootPathId = 0;
  std::string UploadRootPath;
  std::string UploadCurPath;
  // The root UploadCurPath lies below, as the announcement that made it
  // ready registered it; a first chunk fixes it in its upload entry.
  UploadRoot UploadCurRoot;
  // DeviceLabelId was confirmed in the catalogue (same LabelUUID) by this entry.
  bool DeviceLabelChecked = false;
};

// What CreateAppLoginInfo answers: the local IPv4 addresses joined by "|",
// the server identifier and the new pairing code.
struct AppLoginInfo {
  std::string IPs;
  std::string SvrUUID;
  std::string RegCode;
};

// A counter that a thread can wait on until it is zero.
class WaitCounter {
 public:
  void Add(int n);
  void Done();
  void Wait();

 private:
  std::mutex mu_;  // guards n_
  std::condition_variable zero_;
  int n_ = 0;
};

class HttpService {
 public:
  // The one service object of the process; made empty on the first call.
  static HttpService& GetInstance();

  // An object of its own, for tests; the process uses GetInstance.
  HttpService();
  // Stops a server that this object started (tests only: the process's
  // object is never destroyed).
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Keeps the catalogue and the settings by reference, the engine copy by
  // value and the port; empties both tables; loads the paired devices from
  // the catalogue (a failure leaves the device table empty and is not
  // passed on). Called once, before StartHttpService.
  void InitHttpService(datalayer::VelmoraDB& db, const localfile::ThumbProcess& tp,
                       const std::string& port, process::SvcConf& conf) EXCLUDES(clientInfosLock);
  // Starts httpService on a thread of its own, while the state is 0 or 3,
  // and returns once that thread has begun (before the port is bound).
  bool StartHttpService();
  // The server thread's body: makes the router, raises the open-file limit
  // to its hard limit (connections cost descriptors) and serves on every
  // interface at listenPort; this thread is the server's first I/O thread.
  // When the router cannot be made or the server cannot listen, the error
  // goes to standard error with the date and time and the process ends with
  // exit code 1.
  void httpService();

  // The JSON API over the seven routes, as httpService serves it.
  Error MakeWebApi(std::unique_ptr<WebApi>* out);

  // ---- the upload table; called with clientInfosLock held ----
  // The entry filed under exactly this MD5 (valid while the lock is held).
  bool HasExistUploadFileInfo(const std::string& md5, UploadFileInfo** entry) REQUIRES(clientInfosLock);
  // Files the entry under its FMd5, replacing any entry with that key, as
  // used now.
  bool AddNewFileInfo(const UploadFileInfo& entry) REQUIRES(clientInfosLock);
  // Removes the entry filed under this MD5, if any, closing its partial file.
  bool RemoveFileInfo(const std::string& md5) REQUIRES(clientInfosLock);
  // The upload clock's time, in milliseconds.
  int64_t UploadNow() const { return uploadClock(); }

  // ---- expiry and the cap (UploadExpiry.cpp) ----
  // Lets go of every entry idle for uploadLimits.idle or longer, then of the
  // entries idle longest until `room` more fit within uploadLimits.maxEntries.
  // Called by announcements, on the worker side. The lock is free while an
  // expiring upload's thumbnail waits and is made: pointers into the upload
  // table may be stale on return (device entries stay).
  void ExpireUploads(size_t room) REQUIRES(clientInfosLock);
  // Sweeps the upload folder (PartialSweep): removes the service's partial
  // files last written uploadLimits.idle or longer ago (wallClock) that no
  // upload in the table uses and that are not verified uploads. Called at
  // start, before any request, and by the sweep thread.
  void RemoveStalePartialFiles() EXCLUDES(clientInfosLock);
  // Starts the sweep on a thread of its own when uploadLimits.sweepEvery has
  // passed since the last one (upload clock) and none runs. Called by
  // announcements; returns at once.
  void SweepPartialFilesIfDue() REQUIRES(clientInfosLock);
  // Returns once no sweep thread runs.
  void WaitForSweep() EXCLUDES(sweepMu_);

  // ---- pairing and logins (LocalLogin.cpp, HttpService.cpp) ----
  // Makes a new pairing code (16 random bytes as 32 upper-case hexadecimal
  // digits), stores it as the current one under clientInfosLock and answers
  // it with the address list and the server identifier. Fails only when the
  // random source fails; the stored code is then unchanged.
  Error CreateAppLoginInfo(AppLoginInfo* out) EXCLUDES(clientInfosLock);
  // A copy of the current pairing code (empty before the first one).
  std::string CurrentRegCode() EXCLUDES(clientInfosLock);
  // The device entry filed under exactly this auth code (valid while the
  // lock is held); called with clientInfosLock held.
  bool HasExistLocalAuthInfo(std::string_view authCode, HttpServiceAuth** entry) REQUIRES(clientInfosLock);
  // Files the entry (replacing one with the same auth code) and stores the
  // login in the catalogue unless DeviceUUID is empty; false when the
  // catalogue could not store it. Called with clientInfosLock held.
  bool AddNewLocalAuthInfo(const HttpServiceAuth& entry) REQUIRES(clientInfosLock);
  // Fills the device table from the stored logins; the catalogue's error,
  // with the table unchanged, when they cannot be read.
  Error LoadLocalAuthInfo() EXCLUDES(clientInfosLock);

  // ---- upload marks (UploadMarks.cpp); no lock of their own ----
  // The device's upload mark as the catalogue answers it.
  Error LoadLastUploadFileTimeToDatabase(const std::string& clientUUID, datalayer::UploadMark* mark,
                                         bool* found);
  // Writes the mark through the catalogue (changed in place or added);
  // called with clientInfosLock held, so one device's mark has one writer.
  Error UpdateLastUploadFileTimeToDatabase(const datalayer::UploadMark& mark) REQUIRES(clientInfosLock);

  // ---- uploads (DeviceLabel.cpp, UploadCatalogue.cpp, UploadComplete.cpp);
  //      called with clientInfosLock held, no lock of their own ----
  // The device's label by name and identifier; found when it has an id.
  Error IsLabelExist(const std::string& deviceName, const std::string& deviceUUID, datalayer::FileLabel* label,
                     bool* found) REQUIRES(clientInfosLock);
  // Stores a new device label and returns its id.
  Error AddDeviceLabel(const std::string& deviceName, const std::string& deviceUUID, int64_t* id)
      REQUIRES(clientInfosLock);
  // Catalogues the uploaded file: moves the record of the same MD5 to it, or
  // inserts a new record linked to the device label. Refused while the device
  // entry has no root path or label id (after a new login, until the next
  // announcement).
  Error SaveFileInfoToDatabase(UploadFileInfo entry, HttpServiceAuth device, int64_t* fileId)
      REQUIRES(clientInfosLock);
  // Records the look of the catalogued upload at its path in the store of
  // looks, so that an import of the upload folder need not read it.
  void KeepLook(const UploadFileInfo& entry, const std::string& relFile, int64_t fileId)
      REQUIRES(clientInfosLock);
  // Sets the file's time from FAddDate (on Linux the access time).
  void ModifyFileCreateTime(const UploadFileInfo& entry) REQUIRES(clientInfosLock);

  // ---- route handlers, one file each; each writes exactly one answer ----
  void HttpServiceCheck(ResponseWriter& w, const Request& r);         // GET, POST "/check"
  void LocalLogin(ResponseWriter& w, const Request& r);               // POST "/auth"
  void LastUploadFileDateQuery(ResponseWriter& w, const Request& r);  // POST "/uploadquery"
  void UploadFileRequest(ResponseWriter& w, const Request& r);        // POST "/uploadrequest"
  void UploadFile(ResponseWriter& w, const Request& r);               // POST "/file"
  void TestServcie(ResponseWriter& w, const Request& r);              // POST "/manlogo"

  // ---- state ----
  int64_t hSState = 0;  // 0 until started; only StartHttpService reads it
  bool isHSStop = false;
  WaitCounter wgStart;  // released by the server thread as its first step
  WaitCounter wgStop;   // counted up by the server thread; nothing waits on it
  datalayer::VelmoraDB* database = nullptr;
  localfile::ThumbProcess tProcess;
  process::SvcConf* appConf = nullptr;
  std::string listenPort;

  // Taken through ClientInfosHold (below) or platform::WriterLock.
  platform::SharedMutex clientInfosLock;
  std::map<std::string, HttpServiceAuth, std::less<>> clientInfos GUARDED_BY(clientInfosLock);
  UploadTable fileInfos GUARDED_BY(clientInfosLock);
  std::string RegCode GUARDED_BY(clientInfosLock);
  PartialFiles partialFiles GUARDED_BY(clientInfosLock);
  // The upload clock's time of the last sweep.
  int64_t lastSweep GUARDED_BY(clientInfosLock) = 0;
  PartialSweep partialSweep;  // locks itself

  // ---- set-up that tests replace; set before the server starts ----
  // The source of the local IPv4 addresses (util::GetSelfIPs).
  std::function<std::vector<std::string>()> selfIPs;
  // The address to listen on; empty for every interface.
  std::string listenHost;
  // The server's limits and threads.
  platform::http::ServerLimits limits;
  // The upload table's limits.
  UploadLimits uploadLimits;
  // Milliseconds of a clock that never goes back (steady), for the idle time
  // of upload entries; and seconds since 1970 (the system clock), for the age
  // of partial files on disk.
  std::function<int64_t()> uploadClock;
  std::function<int64_t()> wallClock;

  // The port the server is bound to, once it listens (0 before); waits up to
  // `timeout` for it. Tests start the server on port "0".
  uint16_t WaitListening(std::chrono::milliseconds timeout);

 private:
  // Makes the router and serves; returns why serving ended.
  Error serve();

  std::mutex serverMu_;  // guards api_, front_, server_, serverThread_, stopped_ and listening_
  std::condition_variable listeningCv_;
  std::unique_ptr<WebApi> api_;  // outlives server_, which calls into it
  std::unique_ptr<LinkFront> front_;  // the page beside api_; outlives server_ too
  std::unique_ptr<platform::http::HttpServer> server_;
  std::thread serverThread_;
  bool stopped_ = false;
  uint16_t listening_ = 0;

  platform::Mutex sweepMu_;
  std::thread sweepThread_ GUARDED_BY(sweepMu_);  // the last sweep started by an announcement
  bool sweeping_ GUARDED_BY(sweepMu_) = false;    // that sweep has not ended yet
};

// Holds a link's clientInfosLock exclusively for its lifetime: the one hold
// of a request. Holds are short and many connections may ask at once, so it
// tries for a moment before it sleeps on the lock.
class SCOPED_CAPABILITY ClientInfosHold {
 public:
  explicit ClientInfosHold(HttpService& link) ACQUIRE(link.clientInfosLock);
  ~ClientInfosHold() RELEASE();
  ClientInfosHold(const ClientInfosHold&) = delete;
  ClientInfosHold& operator=(const ClientInfosHold&) = delete;

 private:
  platform::SharedMutex& mu_;
};

// 16 bytes from the system's random source as 32 upper-case hexadecimal digits.
Error NewPairingCode(std::string* out);

// The server identifier (util::GetSvrUUID), read once: it never changes, and
// the processor identification instruction is slow under virtualisation.
const std::string& ServerIdentifier();

}  // namespace restapi
