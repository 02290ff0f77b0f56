// Thumbnails of uploaded files, made on the service's tool pool.
#include <memory>

#include "localfile/toolpool.h"
#include "restapi/upload/UploadSteps.h"

namespace restapi {

Error MakeUploadThumbnail(HttpService& link, datalayer::ThumbKind kind, const std::string& source,
                          const std::string& destination, ThumbnailWait wait) {
  localfile::ThumbObject& maker = link.tProcess.TObj;
  const std::shared_ptr<localfile::ToolPool> pool = link.tProcess.Tools;
  if (!pool) return maker.Thumbnail(kind, source, kUploadThumbWidth, kUploadThumbHeight, destination);
  auto result = std::make_shared<Error>();
  auto ticket = pool->Submit(destination, [&maker, kind, source, destination, result] {
    *result = maker.Thumbnail(kind, source, kUploadThumbWidth, kUploadThumbHeight, destination);
  }, nullptr);
  if (wait == ThumbnailWait::kKeepLock) {
    (void)ticket->Wait();
    return *result;
  }
  // Other phones' requests go on while this one waits for its tools.
  link.clientInfosLock.Unlock();
  const bool ran = ticket->Wait();
  link.clientInfosLock.Lock();
  if (!ran) return Error("the service is stopping: no thumbnail was made");
  return *result;
}

}  // namespace restapi
