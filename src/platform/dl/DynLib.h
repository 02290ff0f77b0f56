// DynLib: a shared library loaded at run time with dlopen, and its exports.
//
// A loaded library stays loaded for the life of the process (nothing here
// unloads it), so export addresses found through it never dangle. An object is
// not locked: callers that share one guard it themselves.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace platform {

class DynLib {
 public:
  DynLib() = default;

  // Loads the library at `path`; a name without a slash goes through the
  // system's library search. Every symbol is bound at once (RTLD_NOW), and
  // none is made visible to later loads. On failure the object stays unloaded.
  Error Load(const std::string& path);

  bool loaded() const { return handle_ != nullptr; }

  // Finds the export `name`; an error when the library is not loaded or lacks it.
  Error Find(const char* name, void** address) const;

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace platform
