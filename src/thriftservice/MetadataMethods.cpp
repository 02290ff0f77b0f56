// What the camera recorded of one file, for vlctl (filemeta/FileMeta.h).
#include "app/Core.h"
#include "filemeta/FileMeta.h"
#include "thriftservice/TwinCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

namespace {

// Reads what the camera recorded of one file and copies it into an RPC record. The outcome becomes
// a code: 0 when it was read, 2 when there is no file, 1 for any other answer. Only an absent
// reader or a failed Read is returned as an error.
constexpr int32_t kNotRead = 1;
constexpr int32_t kNoFile = 2;

}  // namespace

Error ThriftServiceImpl::GetFileMetadata(int32_t fileId, std::optional<RPCService::FileMetadata>* ret) {
  RPCService::FileMetadata r;
  r.FileId = fileId;
  filemeta::FileMeta* meta = core_->details().Meta();
  // Ends the call before Read would go through a null pointer.
  if (meta == nullptr) return Error("the file details are not set up");
  filemeta::FileFacts f;
  if (Error err = meta->Read(fileId, &f)) return err;
  // The last branch takes whatever is neither kRead nor kNoFile, so a new MetaAnswer value would
  // be reported as kNotRead.
  r.Result = f.answer == filemeta::MetaAnswer::kRead      ? RPCService::kResultOk
             : f.answer == filemeta::MetaAnswer::kNoFile ? kNoFile
                                                         : kNotRead;
  r.Error = f.why;
  // From here on the fields are copied whatever the answer was, so a client has to look at Result
  // first.
  r.Missing = f.missing ? 1 : 0;
  r.Kind = f.kind;
  r.Make = f.make;
  r.Model = f.model;
  r.Lens = f.lens;
  r.ExposureTime = f.exposure;
  r.Aperture = f.aperture;
  r.ISO = f.iso;
  r.FocalLength = f.focalLength;
  r.Width = Narrow(f.width);
  r.Height = Narrow(f.height);
  r.PixelSize = f.pixelSize;
  r.Orientation = Narrow(f.orientation);
  r.OrientationText = f.orientationText;
  r.HasPlace = f.hasPlace ? 1 : 0;
  r.Lat = f.lat;
  r.Long = f.lon;
  r.Place = f.place;
  r.PlaceLink = f.placeLink;
  r.LengthMs = f.lengthMs;
  r.Length = f.length;
  r.CaptureTime = f.captureTime;
  r.DateSource = f.dateSource;
  *ret = std::move(r);
  return Error();
}

}  // namespace thriftservice
