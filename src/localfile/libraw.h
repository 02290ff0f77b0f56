// Libraw: the binding to the raw-photo library (Debian's libraw, soname
// libraw.so.20), through its C interface.
//
// Init names the library and its exports without loading anything. On the
// first call the library is looked for in its first folder (by default the
// executable's folder), then through the system's library search; each export
// is resolved on the first call that needs it. Copies share one binding, so
// the library is loaded at most once per process; loading is guarded by the
// binding's own lock. A missing library or export throws LibraryFault (see
// libfault.h) and loading is tried again on the next call.
//
// Paths are passed as bytes. Every handle that Libraw_init gives must be
// released with Libraw_close; Libraw_init makes sure the close export exists
// before it makes a handle. Calls on different handles may overlap.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Error.h"

namespace localfile {

class Libraw {
 public:
  static constexpr const char* kLibraryName = "libraw.so.20";

  // Binds the names. `library_name` is the file looked for; `first_folder`
  // empty means the executable's folder.
  void Init(const std::string& library_name = kLibraryName,
            const std::string& first_folder = std::string());

  // A new handle, or null when the library made none.
  void* Libraw_init(unsigned flags);
  Error Libraw_open_file(void* handle, const std::string& path);
  Error Libraw_unpack_thumb(void* handle);
  // Writes the unpacked preview to `path` in the preview's own format.
  Error Libraw_dcraw_thumb_writer(void* handle, const std::string& path);
  // Releases a handle from Libraw_init; null is ignored.
  void Libraw_close(void* handle);

  // True once the library itself has been loaded by any copy.
  bool IsLoaded() const;

 private:
  struct Library;
  enum Export { kInit, kOpenFile, kOpenFileEx, kUnpackThumb, kThumbWriter, kClose, kExportCount };

  void* resolve(Export which);

  std::shared_ptr<Library> library_;  // shared by every copy
};

}  // namespace localfile
