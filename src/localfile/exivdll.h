// Exiv2Dll: the binding to the photo-metadata library libexiv.so.
//
// Init names the library and its six exports without loading anything; the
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
// it. Only the import thread calls the reads, so they never overlap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Error.h"

namespace localfile {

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

  // True once the library itself has been loaded by any copy.
  bool IsLoaded() const;

 private:
  struct Library;
  enum Export { kOpen, kClose, kDateTime, kImageSize, kThumbSize, kLocation, kExportCount };

  void* resolve(Export which);
  Error getImagePhotoDateTime(uint16_t* buffer, uint32_t* length);
  Error getImageSize(uint32_t* width, uint32_t* height, uint32_t* orientation);
  Error getImageLocation(int32_t* valid, int32_t* latitude, int32_t* longitude);
  Error getThumbnailSize(uint32_t* width, uint32_t* height, uint32_t* orientation);

  std::shared_ptr<Library> library_;  // shared by every copy
};

}  // namespace localfile
