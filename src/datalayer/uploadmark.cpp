// Upload marks: one LastUploadFileTimestamp row per device with its label id
// and the texts the device link supplies, stored and returned unchanged.
//
// UpdateLastUploadFileTimestamp holds DBLock exclusively from its read to the
// end of its update or insert, so two writes for one device at once cannot
// both insert a row; the read and insert it calls take no lock.
#include <string>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace datalayer {

Error VelmoraDB::GetLastUploadFileTimestamp(const std::string& clientUUID, UploadMark* out,
                                            bool* found) {
  *out = UploadMark();
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    UploadMark mark;
    bool got = false;
    Error err = queryRows("GetLastUploadFileTimestamp", v.db(),
                          "SELECT FileLableId, AlbumName,LastFileTimestamp, UploadTimestamp FROM "
                          "LastUploadFileTimestamp WHERE ClientUUID=?",
                          {clientUUID}, [&](const sql::Stmt& r) {
                            if (got) return;  // further rows are not read
                            mark.FileLableId = r.Int(0);
                            mark.AlbumName = r.Text(1);
                            mark.LastFileTimestamp = r.Text(2);
                            mark.UploadTimestamp = r.Text(3);
                            got = true;
                          });
    if (err) return err;
    LOG_DEBUGF("GetLastUploadFileTimestamp,deviceUUID:%s,lastFileTimestamp:%s", vlog::Quote(clientUUID).c_str(),
               vlog::Quote(mark.LastFileTimestamp).c_str());
    if (got) {
      mark.ClientUUID = clientUUID;  // the identifier the row was found by
      *out = std::move(mark);
    }
    *found = got;
    return Error();
  });
}

Error VelmoraDB::UpdateLastUploadFileTimestamp(const UploadMark& mark) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    UploadMark old;
    bool found = false;
    Error err = GetLastUploadFileTimestamp(mark.ClientUUID, &old, &found);
    if (err) return err;  // logged by the read
    if (!found) return SaveLastUploadFileTimestamp(mark);
    LOG_DEBUGF("UpdateLastUploadFileTimestamp:%s", vlog::Quote(mark.LastFileTimestamp).c_str());
    return execStmt("UpdateLastUploadFileTimestamp", v.db(),
                    "UPDATE LastUploadFileTimestamp SET FileLableId=?,AlbumName=?,LastFileTimestamp=?, "
                    "UploadTimestamp=? WHERE ClientUUID=?",
                    {mark.FileLableId, mark.AlbumName, mark.LastFileTimestamp, mark.UploadTimestamp,
                     mark.ClientUUID});
  });
}

Error VelmoraDB::SaveLastUploadFileTimestamp(const UploadMark& mark) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    LOG_DEBUGF("SaveLastUploadFileTimestamp:%s", vlog::Quote(mark.LastFileTimestamp).c_str());
    // Queued, never waited for: the device link calls this under its lock.
    vlog::Print(std::to_string(mark.FileLableId) + "\n" + vlog::Quote(mark.ClientUUID) + "\n" +
                vlog::Quote(mark.AlbumName) + "\n" + vlog::Quote(mark.LastFileTimestamp) + "\n" +
                vlog::Quote(mark.UploadTimestamp) + "\n");
    return execStmt("SaveLastUploadFileTimestamp", v.db(),
                    "INSERT INTO LastUploadFileTimestamp(FileLableId,ClientUUID, "
                    "AlbumName,LastFileTimestamp, UploadTimestamp) VALUES (?,?,?,?,?)",
                    {mark.FileLableId, mark.ClientUUID, mark.AlbumName, mark.LastFileTimestamp,
                     mark.UploadTimestamp});
  });
}

}  // namespace datalayer
