#include "VLServiceControl.h"

#include "platform/log/Log.h"
#include "platform/service/Signals.h"

void createService(int /*argc*/, char** /*argv*/) {
  platform::WaitForTerminationSignal();
  LOG_DEBUG("Service Stopping!");
}
