/*
 * Fetches the state of the service's catalogue and words the status line for one that is not
 * ready; a reply without a state becomes a default-built one.
 */
#include "CatalogueState.h"

#include "Text.h"

namespace vlctl {

Outcome FetchCatalogueState(Service& s, RPCService::CatalogueState* out) {
  std::optional<RPCService::CatalogueState> got;
  if (auto e = s.rpc().GetCatalogueState(&got)) return s.Failed("GetCatalogueState", e);
  *out = got.value_or(RPCService::CatalogueState{});
  return Done();
}

std::string NotReadyLine(const RPCService::CatalogueState& state) {
  return "catalogue:  " + Printable(state.Reason) + "\n";
}

}  // namespace vlctl
