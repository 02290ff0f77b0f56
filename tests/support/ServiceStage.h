// A staged service: the executable's folder in a temporary folder, as
// scripts/run.sh lays it out, with a copy of the built service logging to
// run.log, settings naming folders of the stage (thumbs/, up/), a new
// catalogue, the metadata library, the real video tool and an image
// converter that is slow while the file "slow" exists (it sleeps the seconds
// the file holds, 2 when empty). Run starts it inside a private network
// namespace with the address 10.77.0.1/24, runs a client beside it and
// stops it (tests/thriftservice/e2e_run.sh).
#pragma once

#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace testutil {

struct ServiceStage {
  TempDir dir;
  ServiceStage();

  // Runs `client` (argv) beside the service in its namespace.
  RunResult Run(const std::vector<std::string>& client);
  // The service's output and log, for failure messages.
  std::string Diagnostics();
};

}  // namespace testutil
