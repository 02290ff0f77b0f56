// Making a new, empty catalogue file: every table with its keys, defaults and
// indexes, the file-type rows and the four system labels, encrypted with the
// given passphrase and a cipher page size of 4096. Used by the creation tool.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace datalayer {

// Creates the catalogue at `path`. Refuses a path where anything exists
// (file, folder or link). The file appears at `path` only once it is
// complete; on failure nothing is left behind.
Error CreateCatalogue(const std::string& path, const std::string& passphrase);

}  // namespace datalayer
