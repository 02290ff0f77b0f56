// Staged services for end-to-end runs of the whole service: the executable's
// folder in a temporary folder, as scripts/run.sh lays it out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "support/TestUtil.h"

namespace sql {
class DB;
}

namespace testutil {

struct StageOptions {
  std::string convert = "/usr/bin/convert";  // bin/convert.exe links here
  std::string ffmpeg = "/usr/bin/ffmpeg";    // bin/ffmpeg.exe links here
  std::string ffprobe = "/usr/bin/ffprobe";  // bin/ffprobe.exe links here
  std::string key;                           // conf/catalogue.key when set; else the tool writes one
  bool metadata_library = false;             // copy the built libexiv.so beside the executable
  // conf/logs.xml: INFO and above to the console and DEBUG and above to
  // run.log; else every record to run.log only.
  bool console = false;
};

// Stages the service in `stage`: a copy of the executable, bin/ links to the
// tools, conf/logs.xml (run.log), conf/config.cfg with the thumbnail root
// <stage>/thumbs and the upload folder <stage>/up, and a new catalogue
// dat/file.dat made by the creation tool. Fails the current test (and
// returns false) when a step fails.
bool StageService(const std::string& stage, const StageOptions& options = StageOptions());

// Opens the catalogue of the service staged in `stage`, dat/file.dat, with
// the key the service uses.
Error OpenStagedCatalogue(const std::string& stage, std::unique_ptr<sql::DB>* db);

// Generates the Python RPC client from the interface description into
// BinaryDir()/tests/<name> and returns that folder; empty when it fails
// (the test has failed then).
std::string GeneratePythonRpc(const std::string& name);

// A stage in a temporary folder of its own, with the metadata library, the
// real video tool, the console log and an image converter that is slow while
// the file "slow" exists (it sleeps the seconds the file holds, 2 when empty)
// and waits while the file "hold" exists (an import then stays running until
// the test removes it).
// Run starts it inside a private network namespace with the address
// 10.77.0.1/24, runs a client beside it and stops it
// (tests/thriftservice/e2e_run.sh).
struct ServiceStage {
  TempDir dir;
  ServiceStage();

  // Runs `client` (argv) beside the service in its namespace.
  RunResult Run(const std::vector<std::string>& client);
  // The service's output and log, for failure messages.
  std::string Diagnostics();
};

}  // namespace testutil
