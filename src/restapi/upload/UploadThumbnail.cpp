// Thumbnails of uploaded files, made on the service's tool pool.
#include <memory>

#include "localfile/toolpool.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/upload/UploadSteps.h"

namespace restapi {
namespace {

// The thumbnail of one uploaded file: a photo turned upright by its EXIF
// orientation, as an import turns it (a photo whose metadata cannot be read
// is shown as stored); a video's frame as it is.
Error Make(localfile::ThumbObject& maker, localfile::Exiv2Dll exiv, datalayer::ThumbKind kind,
           const std::string& source, const std::string& destination) {
  if (kind != datalayer::ThumbKind::kImage) {
    return maker.Thumbnail(kind, source, kUploadThumbWidth, kUploadThumbHeight, destination);
  }
  localfile::CameraTags tags;
  if (Error err = exiv.ReadCamera(source, &tags)) {
    LOG_INFOF("%s: no orientation, its thumbnail is made as stored: %s", vlog::Quote(source).c_str(),
              err.message().c_str());
  }
  const uint32_t orientation = tags.Has(localfile::CameraTags::kOrientation) ? tags.orientation : 0;
  return maker.ThumbnailEx(kind, source, kUploadThumbWidth, kUploadThumbHeight, orientation, destination);
}

}  // namespace

Error MakeUploadThumbnail(HttpService& link, datalayer::ThumbKind kind, const std::string& source,
                          const std::string& destination, ThumbnailWait wait) {
  localfile::ThumbObject& maker = link.tProcess.TObj;
  const localfile::Exiv2Dll exiv = link.tProcess.ExivDll;  // a copy shares the library's handles
  const std::shared_ptr<localfile::ToolPool> pool = link.tProcess.Tools;
  if (!pool) return Make(maker, exiv, kind, source, destination);
  auto result = std::make_shared<Error>();
  auto ticket = pool->Submit(destination, [&maker, exiv, kind, source, destination, result] {
    *result = Make(maker, exiv, kind, source, destination);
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
