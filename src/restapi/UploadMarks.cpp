// Upload marks: each device's last-upload date and label id, kept in the
// catalogue so that they survive a restart.
#include "datalayer/database.h"
#include "restapi/HttpService.h"

namespace restapi {

namespace {
// Both methods return this error instead of following a null database pointer.
Error NotSetUp() { return Error("the device link is not set up"); }
}  // namespace

// Despite its name this reads: the mark stored for clientUUID goes to the output parameters. None
// of them may be null, since they are written before database is checked.
Error HttpService::LoadLastUploadFileTimeToDatabase(const std::string& clientUUID, int64_t* labelId,
                                                    std::string* albumName, std::string* lastFileTimestamp,
                                                    std::string* uploadTimestamp, bool* found) {
  *labelId = 0;
  // Cleared up front, so an early error leaves no values of a previous call behind.
  albumName->clear();
  lastFileTimestamp->clear();
  uploadTimestamp->clear();
  *found = false;
  if (database == nullptr) return NotSetUp();
  return database->GetLastUploadFileTimestamp(clientUUID, labelId, albumName, lastFileTimestamp,
                                              uploadTimestamp, found);
}

// The label id comes first here, but clientUUID does in the load. The four texts share one type,
// so swapped ones still compile.
Error HttpService::UpdateLastUploadFileTimeToDatabase(int64_t labelId, const std::string& clientUUID,
                                                      const std::string& albumName,
                                                      const std::string& lastFileTimestamp,
                                                      const std::string& uploadTimestamp) {
  if (database == nullptr) return NotSetUp();
  return database->UpdateLastUploadFileTimestamp(labelId, clientUUID, albumName, lastFileTimestamp,
                                                 uploadTimestamp);
}

}  // namespace restapi
