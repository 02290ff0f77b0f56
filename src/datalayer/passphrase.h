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

// The passphrase for catalogues below `baseDir` (empty: the executable's folder).
Error CataloguePassphrase(const std::string& baseDir, std::string* out);

}  // namespace datalayer
