// Process entry of the service executable.
//
// The first argument chooses: "-version" prints the version and "-h" or
// "--help" the usage, each ending the process ("install" also reads
// "--user NAME" after it); anything else prints the banner, runs start-up and
// hands over to service control. main never returns: the process ends through
// platform::ExitProcess, which writes out queued log records first.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "VLServiceControl.h"
#include "VLServiceStartup.h"
#include "VLServiceWorker.h"
#include "platform/process/Exit.h"
#include "platform/process/Umask.h"
#include "platform/service/Signals.h"
#include "vlsversion/version.h"

namespace {

const char kUsage[] =
    "Usage: VLService [-version | -h | --help | install [--user NAME] | remove]\n"
    "  (nothing)  run the service: under systemd when its unit starts it, otherwise in this console\n"
    "  -version   print the version and exit\n"
    "  -h, --help print this text and exit\n"
    "  install    write, enable and start the systemd unit VLService.service (needs root);\n"
    "             --user NAME runs it as that user\n"
    "  remove     stop, disable and delete that unit\n"
    "The service reads conf/ and dat/ beside its executable; vlctl drives it (vlctl --help).\n";

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread inherits the signal mask.
  platform::BlockTerminationSignals();
  platform::UsePrivateUmask();  // everything the service creates is its user's alone
  if (argc > 1 && std::strcmp(argv[1], "-version") == 0) {
    std::printf("%s\n", vlsversion::version);
    platform::ExitProcess(0);
  }
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    platform::ExitProcess(0);
  }
  std::printf("VLSeverce version=%s\n", vlsversion::version);
  std::fflush(stdout);
  (void)Init();  // a catalogue that cannot be opened is logged there; the service runs anyway
  const int code = createService(argc, argv);
  // The service has stopped: first the folder watch and the import, so that its walk ends and its
  // run logs its end; then every running thumbnail tool is killed (they run
  // in process groups of their own and would outlive it) and the queued jobs
  // (uploads' too) are dropped.
  vlservice::StopWatch();
  vlservice::StopImport(std::chrono::seconds(10));
  tProcess.StopTools();
  platform::ExitProcess(code);
}
