// The catalogue passphrase: the key file conf/catalogue.key below a base
// folder when present (one line of 64 upper-case hexadecimal digits), else the
// built-in default. A key file that is present but malformed is an error and
// never falls back to the default. Shared by the service and the creation
// tool. The passphrase is never logged or put into SQL or error text.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace datalayer {

// The built-in default, joined at run time from its three pieces.
std::string DefaultPassphrase();

// Where a passphrase came from.
struct KeySource {
  std::string key_path;  // the key file looked for
  bool from_file = false;
  // Not empty when the key file may be read by others than its owner: one
  // warning naming the mode and the fix (chmod 600).
  std::string warning;
};

// The key file's path below `baseDir` (empty: the executable's folder).
std::string KeyFilePath(const std::string& baseDir);

// The passphrase for catalogues below `baseDir` (empty: the executable's folder).
Error CataloguePassphrase(const std::string& baseDir, std::string* out, KeySource* source = nullptr);

}  // namespace datalayer
