// Upload marks: each device's last-upload date and label id, kept in the
// catalogue so that they survive a restart.
#include "datalayer/database.h"
#include "restapi/HttpService.h"

namespace restapi {

namespace {
Error NotSetUp() { return Error("the device link is not set up"); }
}  // namespace

Error HttpService::LoadLastUploadFileTimeToDatabase(const std::string& clientUUID, datalayer::UploadMark* mark,
                                                    bool* found) {
  *mark = datalayer::UploadMark();
  *found = false;
  if (database == nullptr) return NotSetUp();
  return database->GetLastUploadFileTimestamp(clientUUID, mark, found);
}

Error HttpService::UpdateLastUploadFileTimeToDatabase(const datalayer::UploadMark& mark) {
  if (database == nullptr) return NotSetUp();
  return database->UpdateLastUploadFileTimestamp(mark);
}

}  // namespace restapi
