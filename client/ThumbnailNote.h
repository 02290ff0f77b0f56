// The import summary's line about thumbnails that could not be made.
#pragma once

#include <string>

#include "thriftservice/RPCService/ttypes.h"

namespace vlctl {

// "  thumbnails not made: N (first: REASON)" and a line end when the run's
// outcome counts any; empty otherwise. The reason is shown printable.
std::string ThumbnailsNotMadeLine(const RPCService::ImportOutcome& o);

}  // namespace vlctl
