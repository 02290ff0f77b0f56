/*
 * Calls the photo-metadata library through function pointers looked up by name at run time. Each
 * public read gets its export's address from resolve or tryResolve, which load the library on
 * demand and keep the address in the shared Library record, then calls it and turns the status
 * into an Error. Paths go in as UTF-16 and the date-time comes back as UTF-16. The record's lock
 * covers loading and lookup only, not the calls into the library, so callers must keep the open
 * and its reads together themselves. Init must come before any other call that reaches the
 * library.
 */
#include "localfile/exivdll.h"

#include <mutex>

#include "libexiv/exiv.h"
#include "localfile/libfault.h"
#include "platform/dl/DynLib.h"
#include "platform/dl/Utf16Name.h"
#include "platform/process/SelfPath.h"

namespace localfile {
namespace {

// Indexed by the Export enum, so both lists must keep the same order; a swapped pair would call an
// export through the wrong function type.
const char* const kExportNames[] = {
    "open_image_exifdata",
    "close_image_exifdata",
    "exifdata_get_image_photodatetime",
    "exifdata_get_image_imagesize",
    "exifdata_get_thumbnail_imagesize",
    "exifdata_get_image_location",
    "exifdata_read_camera",
};

using OpenFn = intptr_t (*)(const uint16_t*, intptr_t);
using CloseFn = intptr_t (*)();
using DateTimeFn = intptr_t (*)(uint16_t*, uint32_t*);
using SizeFn = intptr_t (*)(uint32_t*, uint32_t*, uint32_t*);
using LocationFn = intptr_t (*)(int32_t*, int32_t*, int32_t*);
using CameraFn = intptr_t (*)(const uint16_t*, exiv_camera*);

// One byte of each library text field is for the terminator.
static_assert(Exiv2Dll::kCameraTextBytes == EXIV_TEXT_BYTES - 1);
// ReadCamera copies the library's `present` word as it is, so the bits here must match the
// library's.
static_assert(uint32_t{CameraTags::kMake} == uint32_t{EXIV_HAS_MAKE} &&
              uint32_t{CameraTags::kPosition} == uint32_t{EXIV_HAS_POSITION});

// A text field of the library's record, up to its terminator (or its end).
std::string TextOf(const char (&field)[EXIV_TEXT_BYTES]) {
  // The bound ends the scan when the field holds no terminator.
  size_t n = 0;
  while (n < EXIV_TEXT_BYTES && field[n] != '\0') ++n;
  return std::string(field, n);
}

Error StatusError(const char* name, intptr_t status) {
  if (status == 0) return Error();
  return Errorf("%s failed with status %ld", name, static_cast<long>(status));
}

}  // namespace

// Held by shared_ptr, so an address resolved through one copy of Exiv2Dll serves the others.
// `path` needs no lock: Init sets it before the record is shared and nothing here changes it
// later.
struct Exiv2Dll::Library {
  std::string path;  // full path of the library file
  std::mutex mu;     // guards lib and exports
  platform::DynLib lib;
  void* exports[kExportCount] = {};
};

// Makes a fresh record each time: copies taken before this call keep the binding they had, so set
// up the original first and copy it afterwards.
void Exiv2Dll::Init(const std::string& library_folder) {
  auto library = std::make_shared<Library>();
  std::string folder = library_folder.empty() ? platform::ProgramFolder() : library_folder;
  library->path = folder + "/" + kLibraryName;
  library_ = std::move(library);
}

// Takes the lock because another thread may be in the middle of loading.
bool Exiv2Dll::IsLoaded() const {
  if (!library_) return false;
  std::lock_guard<std::mutex> lock(library_->mu);
  return library_->lib.loaded();
}

void* Exiv2Dll::resolve(Export which) {
  if (!library_) throw LibraryFault("photo metadata library is not set up");
  std::lock_guard<std::mutex> lock(library_->mu);
  // Once resolved, an export is answered from the record without touching the library file again.
  if (library_->exports[which] != nullptr) return library_->exports[which];
  Error err = library_->lib.Load(library_->path);
  if (err) throw LibraryFault(err.message());
  void* address = nullptr;
  err = library_->lib.Find(kExportNames[which], &address);
  if (err) throw LibraryFault(err.message());
  // Stored only after both steps succeeded, so after a fault the slot is still null and the next
  // call tries again.
  library_->exports[which] = address;
  return address;
}

// The counterpart of resolve for ReadCamera: the same record, lock and cached addresses, but
// failures come back as an Error and `*address` is set only on success.
Error Exiv2Dll::tryResolve(Export which, void** address) {
  if (!library_) return Error("the photo metadata library is not set up");
  std::lock_guard<std::mutex> lock(library_->mu);
  if (library_->exports[which] == nullptr) {
    if (Error err = library_->lib.Load(library_->path)) return err;
    if (Error err = library_->lib.Find(kExportNames[which], &library_->exports[which])) return err;
  }
  *address = library_->exports[which];
  return Error();
}

Error Exiv2Dll::ReadCamera(const std::string& path, CameraTags* out) {
  *out = CameraTags();
  void* address = nullptr;
  if (Error err = tryResolve(kCamera, &address)) return err;
  auto read = reinterpret_cast<CameraFn>(address);
  // Kept in a named variable because the pointer handed to the library points into it and must
  // stay valid through the call.
  std::u16string wide = platform::BytesToUtf16(path);
  auto record = std::make_unique<exiv_camera>();
  // Set before the call, so that the library can tell which layout of the record the caller was
  // built with.
  record->size = sizeof(exiv_camera);
  if (Error err = StatusError(kExportNames[kCamera], read(reinterpret_cast<const uint16_t*>(wide.c_str()), record.get()))) {
    return err;
  }
  const exiv_camera& r = *record;
  out->present = r.present;
  // Texts are copied only when their bit is set and stay empty otherwise. The numbers below are
  // copied regardless, so a caller must ask Has before using one: a latitude of 0 may be the
  // equator or no position at all.
  if (out->Has(CameraTags::kMake)) out->make = TextOf(r.make);
  if (out->Has(CameraTags::kModel)) out->model = TextOf(r.model);
  if (out->Has(CameraTags::kLens)) out->lens = TextOf(r.lens);
  out->exposureNum = r.exposure_num, out->exposureDen = r.exposure_den;
  out->fNumberNum = r.fnumber_num, out->fNumberDen = r.fnumber_den;
  out->focalNum = r.focal_num, out->focalDen = r.focal_den;
  out->iso = r.iso;
  out->width = r.width, out->height = r.height;
  out->orientation = r.orientation;
  out->latitude = r.latitude, out->longitude = r.longitude;
  if (out->Has(CameraTags::kDateTime)) out->datetime = TextOf(r.datetime);
  return Error();
}

Error Exiv2Dll::OpenImage(const std::string& path) {
  auto open = reinterpret_cast<OpenFn>(resolve(kOpen));
  std::u16string wide = platform::BytesToUtf16(path);
  return StatusError(kExportNames[kOpen],
                     open(reinterpret_cast<const uint16_t*>(wide.c_str()), 0));
}

// The library's status is dropped, but a missing library or export still throws.
void Exiv2Dll::CloseImage() {
  auto close = reinterpret_cast<CloseFn>(resolve(kClose));
  close();
}

Error Exiv2Dll::getImagePhotoDateTime(uint16_t* buffer, uint32_t* length) {
  auto get = reinterpret_cast<DateTimeFn>(resolve(kDateTime));
  return StatusError(kExportNames[kDateTime], get(buffer, length));
}

Error Exiv2Dll::getImageSize(uint32_t* width, uint32_t* height, uint32_t* orientation) {
  auto get = reinterpret_cast<SizeFn>(resolve(kImageSize));
  return StatusError(kExportNames[kImageSize], get(width, height, orientation));
}

Error Exiv2Dll::getThumbnailSize(uint32_t* width, uint32_t* height, uint32_t* orientation) {
  auto get = reinterpret_cast<SizeFn>(resolve(kThumbSize));
  return StatusError(kExportNames[kThumbSize], get(width, height, orientation));
}

Error Exiv2Dll::getImageLocation(int32_t* valid, int32_t* latitude, int32_t* longitude) {
  auto get = reinterpret_cast<LocationFn>(resolve(kLocation));
  return StatusError(kExportNames[kLocation], get(valid, latitude, longitude));
}

Error Exiv2Dll::GetImagePhotoDateTime(std::string* text) {
  text->clear();
  uint16_t buffer[kDateTimeUnits] = {};
  // Goes in as the buffer's room and comes back as the length of the text, both in UTF-16 units.
  // Should 70 come back, the text is cut to the 64 units the buffer has.
  uint32_t length = kDateTimeUnits;
  Error err = getImagePhotoDateTime(buffer, &length);
  if (err) return err;
  // Never read past the buffer, whatever length came back.
  if (length > kDateTimeUnits) length = kDateTimeUnits;
  *text = platform::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
  return Error();
}

// Reads into zeroed locals and copies them out before the error is returned, so the caller's
// variables are set in either case: 0 where the library wrote nothing.
Error Exiv2Dll::GetImageSize(int64_t* width, int64_t* height, int64_t* orientation) {
  uint32_t w = 0, h = 0, o = 0;
  Error err = getImageSize(&w, &h, &o);
  *width = w, *height = h, *orientation = o;
  return err;
}

Error Exiv2Dll::GetThumbnailSize(int64_t* width, int64_t* height, int64_t* orientation) {
  uint32_t w = 0, h = 0, o = 0;
  Error err = getThumbnailSize(&w, &h, &o);
  *width = w, *height = h, *orientation = o;
  return err;
}

// ReadPhotoFacts ignores this error and uses the values, which works because they are assigned on
// failure too.
Error Exiv2Dll::GetImageLocation(int32_t* valid, int32_t* latitude, int32_t* longitude) {
  int32_t v = 0, la = 0, lo = 0;
  Error err = getImageLocation(&v, &la, &lo);
  *valid = v, *latitude = la, *longitude = lo;
  return err;
}

}  // namespace localfile
