// Upload marks: one LastUploadFileTimestamp row per device with its label id
// and the texts the device link supplies, stored and returned unchanged.
//
// UpdateLastUploadFileTimestamp holds DBLock exclusively from its read to the
// end of its update or insert, so two writes for one device at once cannot
// both insert a row; the read and insert it calls take no lock.
#include <cinttypes>
#include <cstdio>
#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"

namespace datalayer {

Error VelmoraDB::GetLastUploadFileTimestamp(const std::string& clientUUID, int64_t* fileLableId,
                                            std::string* albumName,
                                            std::string* lastFileTimestamp,
                                            std::string* uploadTimestamp, bool* found) {
  *fileLableId = 0;
  albumName->clear();
  lastFileTimestamp->clear();
  uploadTimestamp->clear();
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t label = 0;
    std::string album, last, upload;
    bool got = false;
    Error err = queryRows("GetLastUploadFileTimestamp", v.db(),
                          "SELECT FileLableId, AlbumName,LastFileTimestamp, UploadTimestamp FROM "
                          "LastUploadFileTimestamp WHERE ClientUUID=?",
                          {clientUUID}, [&](const sql::Stmt& r) {
                            if (got) return;  // further rows are not read
                            label = r.Int(0);
                            album = r.Text(1);
                            last = r.Text(2);
                            upload = r.Text(3);
                            got = true;
                          });
    if (err) return err;
    LOG_DEBUGF("GetLastUploadFileTimestamp,deviceUUID:%s,lastFileTimestamp:%s", clientUUID.c_str(),
               last.c_str());
    *fileLableId = label;
    *albumName = std::move(album);
    *lastFileTimestamp = std::move(last);
    *uploadTimestamp = std::move(upload);
    *found = got;
    return Error();
  });
}

Error VelmoraDB::UpdateLastUploadFileTimestamp(int64_t fileLableId, const std::string& clientUUID,
                                               const std::string& albumName,
                                               const std::string& lastFileTimestamp,
                                               const std::string& uploadTimestamp) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    int64_t oldLabel = 0;
    std::string oldAlbum, oldLast, oldUpload;
    bool found = false;
    Error err = GetLastUploadFileTimestamp(clientUUID, &oldLabel, &oldAlbum, &oldLast, &oldUpload,
                                           &found);
    if (err) return err;  // logged by the read
    if (!found) {
      return SaveLastUploadFileTimestamp(fileLableId, clientUUID, albumName, lastFileTimestamp,
                                         uploadTimestamp);
    }
    LOG_DEBUGF("UpdateLastUploadFileTimestamp:%s", lastFileTimestamp.c_str());
    return execStmt("UpdateLastUploadFileTimestamp", v.db(),
                    "UPDATE LastUploadFileTimestamp SET FileLableId=?,AlbumName=?,LastFileTimestamp=?, "
                    "UploadTimestamp=? WHERE ClientUUID=?",
                    {fileLableId, albumName, lastFileTimestamp, uploadTimestamp, clientUUID});
  });
}

Error VelmoraDB::SaveLastUploadFileTimestamp(int64_t fileLableId, const std::string& clientUUID,
                                             const std::string& albumName,
                                             const std::string& lastFileTimestamp,
                                             const std::string& uploadTimestamp) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    LOG_DEBUGF("SaveLastUploadFileTimestamp:%s", lastFileTimestamp.c_str());
    std::printf("%" PRId64 "\n%s\n%s\n%s\n%s\n", fileLableId, clientUUID.c_str(), albumName.c_str(),
                lastFileTimestamp.c_str(), uploadTimestamp.c_str());
    std::fflush(stdout);
    return execStmt("SaveLastUploadFileTimestamp", v.db(),
                    "INSERT INTO LastUploadFileTimestamp(FileLableId,ClientUUID, "
                    "AlbumName,LastFileTimestamp, UploadTimestamp) VALUES (?,?,?,?,?)",
                    {fileLableId, clientUUID, albumName, lastFileTimestamp, uploadTimestamp});
  });
}

}  // namespace datalayer
