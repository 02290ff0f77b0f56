// Device logins: one LocalClientLoginInfo row per paired device, holding the
// auth code issued last. Auth codes are secrets: no log record names one.
//
// UpdateLoginInfo holds DBLock exclusively from its lookup to the end of its
// update, so two logins of one device at once cannot both insert a row; the
// lookup and insert it calls take no lock. The reads need none (no cache).
#include <cinttypes>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace datalayer {

namespace {

// True when `text` with one bound value yields a row; failures are logged
// under "GetLoginInfo".
Error hasRow(sql::Querier& q, const char* text, const std::string& value, bool* found) {
  bool got = false;
  Error err = queryRows("GetLoginInfo", q, text, {value},
                        [&got](const sql::Stmt&) { got = true; });
  *found = !err && got;
  return err;
}

}  // namespace

Error VelmoraDB::saveLoginInfo(const SqlView& v, const DeviceLogin& login, int64_t* id) {
  *id = 0;
  LOG_DEBUGF("saveLoginInfo,ClientName:%s,ClientUUID:%s", vlog::Quote(login.ClientName).c_str(),
             vlog::Quote(login.ClientUUID).c_str());
  sql::ExecResult res;
  Error err = execStmt("saveLoginInfo", v.db(),
                       "INSERT INTO LocalClientLoginInfo(ClientName, ClientUUID, AuthCode, "
                       "LoginTime, lat, long) VALUES (?,?,?,?,?,?)",
                       {login.ClientName, login.ClientUUID, login.AuthCode, login.LoginTime,
                        login.Lat, login.Long},
                       &res);
  if (err) return err;
  *id = res.last_insert_id;
  return Error();
}

Error VelmoraDB::UpdateLoginInfo(const DeviceLogin& login) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    LOG_DEBUGF("UpdateLoginInfo,ClientName:%s,ClientUUID:%s", vlog::Quote(login.ClientName).c_str(),
               vlog::Quote(login.ClientUUID).c_str());
    bool found = false;
    Error err = GetLoginInfoByDeviceUUID(login.ClientUUID, &found);
    if (err) return logFailure("UpdateLoginInfo,GetLoginInfoByDeviceUUID:", "", err);
    if (!found) {
      int64_t id = 0;
      err = saveLoginInfo(v, login, &id);
      if (err) return logFailure("UpdateLoginInfo,SaveLoginInfo:", "", err);
    }
    // A known device keeps its Id and ClientName; the login fields are replaced.
    return execStmt("UpdateLoginInfo", v.db(),
                    "UPDATE LocalClientLoginInfo SET AuthCode=?, LoginTime=?,Lat=?,Long=? WHERE "
                    "ClientUUID=?",
                    {login.AuthCode, login.LoginTime, login.Lat, login.Long, login.ClientUUID});
  });
}

Error VelmoraDB::GetLoginInfoByDeviceUUID(const std::string& clientUUID, bool* found) {
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    return hasRow(v.db(), "SELECT LoginTime FROM LocalClientLoginInfo WHERE ClientUUID=?", clientUUID,
                  found);
  });
}

Error VelmoraDB::GetLoginInfoByAuthCode(const std::string& authCode, bool* found) {
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    return hasRow(v.db(), "SELECT LoginTime FROM LocalClientLoginInfo WHERE AuthCode=?", authCode,
                  found);
  });
}

Error VelmoraDB::LoadLoginInfo(std::vector<LocalAuthInfo>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<LocalAuthInfo> rows;
    Error err = queryRows("LoadLoginInfo", v.db(),
                          "SELECT Id, ClientName, ClientUUID, AuthCode, LoginTime FROM "
                          "LocalClientLoginInfo",
                          {}, [&rows](const sql::Stmt& r) {
                            LocalAuthInfo a;
                            a.Id = r.Int(0);
                            a.ClientName = r.Text(1);
                            a.ClientUUID = r.Text(2);
                            a.AuthCode = r.Text(3);
                            a.LoginTime = r.Text(4);
                            rows.push_back(std::move(a));
                          });
    if (err) return err;
    *out = std::move(rows);
    return Error();
  });
}

Error VelmoraDB::GetLocationFromLoginfo(int64_t* lat, int64_t* lng) {
  *lat = 0;
  *lng = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t la = 0, lo = 0;
    bool got = false;
    // LoginTime has the fixed 19-character form, so text order is time order.
    Error err = queryRows("GetLocationFromLoginfo", v.db(),
                          "SELECT Lat, Long FROM LocalClientLoginInfo ORDER BY LoginTime", {},
                          [&](const sql::Stmt& r) {
                            if (got) return;
                            la = r.Int(0);
                            lo = r.Int(1);
                            got = true;
                          });
    if (err) return err;
    LOG_DEBUGF("GetLocationFromLoginfo:%" PRId64 ",%" PRId64, la, lo);
    *lat = la;
    *lng = lo;
    return Error();
  });
}

Error VelmoraDB::DeleteLoginInfo(const std::string& clientUUID) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    return execStmt("DeleteLoginInfo", v.db(),
                    "DELETE FROM LocalClientLoginInfo WHERE ClientUUID=?", {clientUUID});
  });
}

}  // namespace datalayer
