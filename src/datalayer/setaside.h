// SetAsideDamaged: a store file of the service's own that cannot be opened is
// moved out of the way, so that a new one can be made in its place.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace datalayer {

// Renames `path` to `path` + ".damaged" (over an earlier one) and removes its
// journal. The file is set aside, never deleted: whoever looks into it later
// finds it. `*aside` gets the new name. An error when the file is still at
// `path` afterwards; a file that was not there is no error.
Error SetAsideDamaged(const std::string& path, std::string* aside);

}  // namespace datalayer
