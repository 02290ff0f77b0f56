/*
 * Calls the raw-photo library's C functions through addresses looked up at run time. Each wrapper
 * gets its address from resolve and casts it to the matching function type; those that return a
 * status turn it into an Error. resolve keeps the loaded library and the found addresses in the
 * Library record that copies of a Libraw share, under its mutex. Init must come before the first
 * call that resolves an export.
 */
#include "localfile/libraw.h"

#include <unistd.h>

#include <mutex>

#include "localfile/libfault.h"
#include "platform/dl/DynLib.h"
#include "platform/process/SelfPath.h"

namespace localfile {
namespace {

// Indexed by Libraw::Export, so names and enumerators must keep the same order; a mismatch would
// call a function through the wrong signature.
const char* const kExportNames[] = {
    "libraw_init",        "libraw_open_file",          "libraw_open_file_ex",
    "libraw_unpack_thumb", "libraw_dcraw_thumb_writer", "libraw_close",
};

using InitFn = void* (*)(unsigned);
using OpenFileFn = int (*)(void*, const char*);
using UnpackThumbFn = int (*)(void*);
using ThumbWriterFn = int (*)(void*, const char*);
using CloseFn = void (*)(void*);

Error StatusError(const char* name, int status) {
  if (status == 0) return Error();
  return Errorf("%s failed with status %d", name, status);
}

}  // namespace

struct Libraw::Library {
  std::string name;          // library file name
  std::string first_folder;  // searched before the system's search
  std::mutex mu;             // guards lib and exports
  platform::DynLib lib;
  void* exports[kExportCount] = {};
};

void Libraw::Init(const std::string& library_name, const std::string& first_folder) {
  // A fresh record replaces the old one for this object only. Copies made earlier keep the record
  // they already share.
  auto library = std::make_shared<Library>();
  library->name = library_name;
  library->first_folder = first_folder.empty() ? platform::ProgramFolder() : first_folder;
  library_ = std::move(library);
}

bool Libraw::IsLoaded() const {
  if (!library_) return false;
  std::lock_guard<std::mutex> lock(library_->mu);
  return library_->lib.loaded();
}

void* Libraw::resolve(Export which) {
  if (!library_) throw LibraryFault("raw-photo library is not set up");
  std::lock_guard<std::mutex> lock(library_->mu);
  if (library_->exports[which] != nullptr) return library_->exports[which];
  if (!library_->lib.loaded()) {
    std::string local = library_->first_folder + "/" + library_->name;
    Error err;
    // Presence alone decides: a file that is there but fails to load raises the fault and does not
    // fall back to the system search.
    if (access(local.c_str(), F_OK) == 0) {
      err = library_->lib.Load(local);
    } else {
      err = library_->lib.Load(library_->name);
    }
    if (err) throw LibraryFault(err.message());
  }
  void* address = nullptr;
  Error err = library_->lib.Find(kExportNames[which], &address);
  if (err) throw LibraryFault(err.message());
  // Stored only after a successful lookup, so a failed export stays null and is looked up again
  // next time.
  library_->exports[which] = address;
  return address;
}

void* Libraw::Libraw_init(unsigned flags) {
  auto init = reinterpret_cast<InitFn>(resolve(kInit));
  resolve(kClose);  // a handle is never made that could not be released
  return init(flags);
}

Error Libraw::Libraw_open_file(void* handle, const std::string& path) {
  auto open = reinterpret_cast<OpenFileFn>(resolve(kOpenFile));
  // The handle is tested after resolving, so a missing library throws even when the handle is
  // null.
  if (handle == nullptr) return Errorf("%s: no handle", kExportNames[kOpenFile]);
  return StatusError(kExportNames[kOpenFile], open(handle, path.c_str()));
}

Error Libraw::Libraw_unpack_thumb(void* handle) {
  auto unpack = reinterpret_cast<UnpackThumbFn>(resolve(kUnpackThumb));
  if (handle == nullptr) return Errorf("%s: no handle", kExportNames[kUnpackThumb]);
  return StatusError(kExportNames[kUnpackThumb], unpack(handle));
}

Error Libraw::Libraw_dcraw_thumb_writer(void* handle, const std::string& path) {
  auto write = reinterpret_cast<ThumbWriterFn>(resolve(kThumbWriter));
  if (handle == nullptr) return Errorf("%s: no handle", kExportNames[kThumbWriter]);
  return StatusError(kExportNames[kThumbWriter], write(handle, path.c_str()));
}

void Libraw::Libraw_close(void* handle) {
  // Tested before resolving, so closing a null handle neither loads the library nor throws.
  if (handle == nullptr) return;
  auto close = reinterpret_cast<CloseFn>(resolve(kClose));
  close(handle);
}

}  // namespace localfile
