// Exiv2Dll: the binding to the photo-metadata library libexiv.so.
//
// Init names the library and its exports without loading anything; the
// library is loaded from its folder (by default the executable's) and each
// export resolved on the first call that needs it. Copies share one binding,
// so the library is loaded and each export resolved at most once per process,
// whichever copy calls first; loading is guarded by the binding's own lock.
//
// A missing library or export is not an error return: the call throws
// LibraryFault (see libfault.h) and loading is tried again on the next call.
// A nonzero status from the library is returned as an error naming the
// export and the status.
//
// The library keeps one current image: OpenImage replaces it, the reads read
// it. Its callers take the open and the reads in one hold of a lock of their
// own (ReadPhotoFacts, capture.h), so that reads never overlap.
// ReadCamera reads one image on its own, beside the current image, and may
// be called from any thread; it needs the library's camera export, which a
// library older than this binding lacks: that is an error return, not a
// fault, since its callers answer people's requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Error.h"

namespace localfile {

// What the camera recorded of one image, as the library read it. A value
// counts only when its bit is set in `present`.
struct CameraTags {
  enum : uint32_t {
    kMake = 1u << 0,
    kModel = 1u << 1,
    kLens = 1u << 2,
    kExposure = 1u << 3,
    kFNumber = 1u << 4,
    kIso = 1u << 5,
    kFocal = 1u << 6,
    kSize = 1u << 7,
    kOrientation = 1u << 8,
    kPosition = 1u << 9,
    kDateTime = 1u << 10,
  };
  uint32_t present = 0;
  // The image's bytes, not checked for UTF-8, each at most kCameraTextBytes.
  std::string make, model, lens;
  // Rationals as stored; a denominator may be 0.
  int64_t exposureNum = 0, exposureDen = 0;  // seconds
  int64_t fNumberNum = 0, fNumberDen = 0;
  int64_t focalNum = 0, focalDen = 0;        // millimetres
  uint32_t iso = 0;
  uint32_t width = 0, height = 0;
  uint32_t orientation = 0;
  int32_t latitude = 0, longitude = 0;       // millionths of a degree
  std::string datetime;                      // the capture date-time as GetImagePhotoDateTime gives it

  bool Has(uint32_t bit) const { return (present & bit) != 0; }
};

class Exiv2Dll {
 public:
  // File name of the library inside its folder.
  static constexpr const char* kLibraryName = "libexiv.so";
  // Room for the capture date-time, in UTF-16 units; longer texts are cut.
  static constexpr uint32_t kDateTimeUnits = 64;

  // Binds the names; `library_folder` empty means the executable's folder.
  void Init(const std::string& library_folder = std::string());

  // Makes `path` the library's current image.
  Error OpenImage(const std::string& path);
  // The capture date-time text of the current image: empty, with no error,
  // when the image has none; empty on failure.
  Error GetImagePhotoDateTime(std::string* text);
  // Width, height and EXIF orientation; the values are set also on failure.
  Error GetImageSize(int64_t* width, int64_t* height, int64_t* orientation);
  // GPS valid flag, latitude and longitude in millionths of a degree; the
  // values are set also on failure.
  Error GetImageLocation(int32_t* valid, int32_t* latitude, int32_t* longitude);
  // Size of the embedded preview and the orientation.
  Error GetThumbnailSize(int64_t* width, int64_t* height, int64_t* orientation);
  // Drops the current image.
  void CloseImage();

  // The longest text ReadCamera gives, in bytes.
  static constexpr size_t kCameraTextBytes = 255;
  // Reads what the camera recorded of the image at `path` on its own (the
  // current image stays as it is). An error when the library or its camera
  // export cannot be found, or when it cannot read the image.
  Error ReadCamera(const std::string& path, CameraTags* out);

  // True once the library itself has been loaded by any copy.
  bool IsLoaded() const;
  // True once Init has named the library.
  bool IsBound() const { return library_ != nullptr; }

 private:
  struct Library;
  enum Export { kOpen, kClose, kDateTime, kImageSize, kThumbSize, kLocation, kCamera, kExportCount };

  void* resolve(Export which);
  // The same without a fault: a missing library or export is an error.
  Error tryResolve(Export which, void** address);
  Error getImagePhotoDateTime(uint16_t* buffer, uint32_t* length);
  Error getImageSize(uint32_t* width, uint32_t* height, uint32_t* orientation);
  Error getImageLocation(int32_t* valid, int32_t* latitude, int32_t* longitude);
  Error getThumbnailSize(uint32_t* width, uint32_t* height, uint32_t* orientation);

  std::shared_ptr<Library> library_;  // shared by every copy
};

}  // namespace localfile
