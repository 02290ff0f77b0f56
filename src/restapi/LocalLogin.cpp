// "/auth": a phone posts the pairing code and receives its auth code; the
// device table and the stored logins behind it.
#include "datalayer/database.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/restapi.h"
#include "util/md5.h"
#include "vlsversion/version.h"

namespace restapi {

// Every outcome past decoding is written as a LocalLoginResponse: a refused code changes only
// Result and leaves AuthCode unset, while SvrVers and SvrUUID are filled in either case.
void HttpService::LocalLogin(ResponseWriter& w, const Request& r) {
  LOG_DEBUG("LocalLogin, method");
  LocalLoginRequest req;
  if (!DecodeRequest(r, w, &req)) return;
  LocalLoginResponse res;
  res.SvrVers = vlsversion::version;
  res.SvrUUID = ServerIdentifier();
  LOG_DEBUGF("LocalLogin, DeviceName:%s,DeviceUUID:%s", vlog::Quote(req.DeviceName).c_str(),
             vlog::Quote(req.DeviceUUID).c_str());
  {
    // Spans the code check and the table update, because AddNewLocalAuthInfo takes no lock itself.
    ClientInfosHold hold(*this);
    // An empty RegCode refuses everyone; without that test, a phone posting an empty code would
    // match it.
    if (RegCode.empty() || !EqualFoldAscii(RegCode, req.RegCode)) {
      LOG_DEBUG("用户不存在,登陆失败");
      res.Result = REST_REGCODEERR;
    } else {
      HttpServiceAuth entry;
      entry.HSAState = 0;
      entry.LoginTime = datalayer::LocalTimeText();
      // Depends only on the posted code and the device's UUID, so a phone that repeats both gets
      // the same auth code and replaces its own entry. The code is hashed as typed: "ab12" and
      // "AB12" both match RegCode, yet give different auth codes.
      entry.AuthCode = util::GetStrMD5(req.RegCode.str() + req.DeviceUUID.str(), true);
      entry.DeviceName = req.DeviceName;
      entry.DeviceUUID = req.DeviceUUID;
      LOG_DEBUGF("Location, Latitude:%s,Longitude:%s", vlog::Quote(req.Latitude).c_str(),
                 vlog::Quote(req.Longitude).c_str());
      entry.Lat = ScaledDegrees(req.Latitude);
      entry.Long = ScaledDegrees(req.Longitude);
      datalayer::UploadMark mark;
      bool found = false;
      // A failed lookup doesn't stop the login; the entry just keeps its initial upload time and
      // label.
      if (!LoadLastUploadFileTimeToDatabase(entry.DeviceUUID, &mark, &found)) {
        entry.LastUploadFileTime = mark.LastFileTimestamp;
        entry.DeviceLabelId = mark.FileLableId;
      }
      res.AuthCode = entry.AuthCode;
      if (!AddNewLocalAuthInfo(entry)) res.Result = REST_REGCODEERR;
    }
  }
  w.WriteJson(res.ToJson());
}

// On a match *entry points into clientInfos itself, not to a copy, so the table must stay held
// while it is used; otherwise it is null.
bool HttpService::HasExistLocalAuthInfo(std::string_view authCode, HttpServiceAuth** entry) {
  auto it = clientInfos.find(authCode);
  *entry = it == clientInfos.end() ? nullptr : &it->second;
  return *entry != nullptr;
}

bool HttpService::AddNewLocalAuthInfo(const HttpServiceAuth& entry) {
  clientInfos[entry.AuthCode] = entry;
  // A device without a UUID is kept in memory only and counts as success, even with no database.
  if (entry.DeviceUUID.empty()) return true;
  if (database == nullptr) return false;
  Error err = database->UpdateLoginInfo({.ClientName = entry.DeviceName,
                                         .ClientUUID = entry.DeviceUUID,
                                         .AuthCode = entry.AuthCode,
                                         .LoginTime = entry.LoginTime,
                                         .Lat = entry.Lat,
                                         .Long = entry.Long});
  return !err;
}

Error HttpService::LoadLocalAuthInfo() {
  if (database == nullptr) return Error("the device link is not set up");
  std::vector<datalayer::LocalAuthInfo> logins;
  if (Error err = database->LoadLoginInfo(&logins)) return err;
  // Taken after the rows are read, so a failed read leaves the table untouched and requests don't
  // wait on that query.
  platform::WriterLock lock(clientInfosLock);
  for (const datalayer::LocalAuthInfo& row : logins) {
    HttpServiceAuth entry;
    entry.DeviceName = row.ClientName;
    entry.DeviceUUID = row.ClientUUID;
    entry.AuthCode = row.AuthCode;
    datalayer::UploadMark mark;
    bool found = false;
    if (!LoadLastUploadFileTimeToDatabase(row.ClientUUID, &mark, &found)) {
      entry.LastUploadFileTime = mark.LastFileTimestamp;
      entry.DeviceLabelId = mark.FileLableId;
    }
    // Merges into the table: entries under other auth codes stay, and a later row with the same
    // code wins.
    clientInfos[entry.AuthCode] = std::move(entry);
  }
  return Error();
}

}  // namespace restapi
