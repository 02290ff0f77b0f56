// Process entry of the service executable.
//
// Only the first argument is examined: "-version" prints the version and
// ends the process; anything else prints the banner, runs start-up and hands
// over to service control. main never returns: the process ends through
// platform::ExitProcess, which writes out queued log records first.
#include <cstdio>
#include <cstring>

#include "VLServiceControl.h"
#include "VLServiceStartup.h"
#include "platform/process/Exit.h"
#include "platform/service/Signals.h"
#include "vlsversion/version.h"

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread inherits the signal mask.
  platform::BlockTerminationSignals();
  if (argc > 1 && std::strcmp(argv[1], "-version") == 0) {
    std::printf("%s\n", vlsversion::version);
    platform::ExitProcess(0);
  }
  std::printf("VLSeverce version=%s\n", vlsversion::version);
  std::fflush(stdout);
  (void)Init();  // a catalogue that cannot be opened is logged there; the service runs anyway
  createService(argc, argv);
  // The service has stopped: running thumbnail tools are killed (they run in
  // process groups of their own and would outlive it), queued jobs dropped.
  tProcess.StopTools();
  platform::ExitProcess(0);
}
