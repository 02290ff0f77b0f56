// Process entry of the service executable.
#include <cstdio>
#include <cstring>

#include "VLServiceControl.h"
#include "platform/process/Exit.h"
#include "platform/service/Signals.h"
#include "vlsversion/version.h"

int main(int argc, char** argv) {
  platform::BlockTerminationSignals();
  if (argc > 1 && std::strcmp(argv[1], "-version") == 0) {
    std::printf("%s\n", vlsversion::version);
    platform::ExitProcess(0);
  }
  std::printf("VLSeverce version=%s\n", vlsversion::version);
  createService(argc, argv);
  platform::ExitProcess(0);
}
