// Whether the service's catalogue is open, as vlctl status shows it: the
// service's own "not ready: ..." words when it is not.
#pragma once

#include <string>

#include "Outcome.h"
#include "Service.h"
#include "thriftservice/RPCService/ttypes.h"

namespace vlctl {

// Fetches the state (GetCatalogueState).
Outcome FetchCatalogueState(Service& s, RPCService::CatalogueState* out);

// The "catalogue:" line of vlctl status for a catalogue that is not ready.
std::string NotReadyLine(const RPCService::CatalogueState& state);

}  // namespace vlctl
