// The create time of an uploaded file: a phone's browser reports when a file
// was picked, not when it was taken, so the file's own capture time (a
// photo's through the metadata library, a video's through the video tool's
// probe, as an import reads them) comes first; the phone's date is the
// fallback.
#include "datalayer/database.h"
#include "localfile/capture.h"
#include "localfile/libfault.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/upload/UploadSteps.h"
#include "util/timeutil.h"

namespace restapi {

std::string UploadCreateTime(HttpService& link, const std::string& path, const std::string& name,
                             const std::string& addDate) {
  const std::string phoneDate = PhoneDateTimeText(addDate);
  const localfile::ThumbProcess& setUp = link.tProcess;
  datalayer::FileTypeMatch type;
  if (link.database == nullptr || link.database->GetFileType(name, &type)) {
    // A name of no catalogued kind is read as its thumbnail kind says.
    type.FileAttr = UploadThumbKind(name) == datalayer::ThumbKind::kVideo ? datalayer::FileAttr::kVideo
                                                                          : datalayer::FileAttr::kImage;
  }
  const bool photo = type.FileAttr == datalayer::FileAttr::kImage;
  if (photo ? !setUp.ExivDll.IsBound() : (setUp.VideoProbe.empty() || !localfile::ProbesContainer(type, name))) {
    return phoneDate;
  }
  platform::fs::File file;
  platform::fs::FileStatus st;
  if (Error err = platform::fs::File::OpenForReading(path, &file); err || platform::fs::StatOpen(file.fd(), path, &st)) {
    LOG_WARNINGF("the capture time of %s was not read: it cannot be opened", vlog::Quote(path).c_str());
    return phoneDate;
  }
  localfile::CaptureReaders readers;
  readers.exiv = setUp.ExivDll;
  readers.probe = setUp.VideoProbe;
  readers.probeLimitMs = setUp.VideoProbeLimitMs;
  readers.cancel = setUp.TObj.Cancel;
  localfile::Capture capture;
  Error rerr;
  try {
    rerr = localfile::ReadFileCapture(readers, file.fd(), path, type, &capture);
  } catch (const localfile::LibraryFault& fault) {
    rerr = Errorf("the capture time of %s was not read: %s", vlog::Quote(path).c_str(), fault.what());
  }
  // The read moved the access time, which holds the phone's date.
  if (Error aerr = platform::fs::SetAccessTime(path, st.access_time)) LOG_WARNING(aerr.message());
  if (rerr) {
    LOG_WARNING(rerr.message());
    return phoneDate;
  }
  // The rule of an import: a capture time counts when it is earlier than the
  // file's own times.
  const time_t birth = st.birth_time.tv_sec, modify = st.modify_time.tv_sec;
  const std::string fileTime = util::LocalTimeText(birth < modify ? birth : modify);
  if (fileTime.empty()) return phoneDate;
  const std::string chosen = localfile::ChooseCreateTime(fileTime, capture);
  if (chosen == fileTime) return phoneDate;
  LOG_DEBUGF("%s is dated by its capture time %s, not by the phone's date %s", vlog::Quote(path).c_str(),
             chosen.c_str(), phoneDate.c_str());
  return chosen;
}

}  // namespace restapi
