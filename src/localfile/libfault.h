// LibraryFault: raised when a run-time library or one of its exports cannot be
// loaded on first use. It is a fault, not an error return: the import thread's
// guard catches it, logs it and ends the run. Loading is tried again on the
// next call, so a library put back later works without a restart.
#pragma once

#include <stdexcept>
#include <string>

namespace localfile {

class LibraryFault : public std::runtime_error {
 public:
  explicit LibraryFault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace localfile
