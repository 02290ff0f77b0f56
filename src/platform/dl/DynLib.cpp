/*
 * Wraps dlopen and dlsym: Load keeps the handle and path that Find later needs for lookups and
 * messages, and loader failures come back as quoted text in an Error.
 */
#include "platform/dl/DynLib.h"

#include <dlfcn.h>

#include "platform/log/Quote.h"

namespace platform {

Error DynLib::Load(const std::string& path) {
  // Once a library is held, a further call succeeds without looking at path.
  if (handle_ != nullptr) return Error();
  dlerror();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* why = dlerror();
    // The loader's text names the file too.
    return Errorf("cannot load %s: %s", vlog::Quote(path).c_str(), vlog::Quote(why ? why : "unknown error").c_str());
  }
  handle_ = h;
  path_ = path;
  return Error();
}

Error DynLib::Find(const char* name, void** address) const {
  *address = nullptr;
  if (handle_ == nullptr) return Errorf("cannot find %s: library not loaded", name);
  // Clears any older error, so that the text read after dlsym belongs to this lookup.
  dlerror();
  void* p = dlsym(handle_, name);
  const char* why = dlerror();
  if (why != nullptr || p == nullptr) {
    return Errorf("cannot find %s in %s: %s", name, vlog::Quote(path_).c_str(),
                  vlog::Quote(why ? why : "null address").c_str());
  }
  *address = p;
  return Error();
}

}  // namespace platform
