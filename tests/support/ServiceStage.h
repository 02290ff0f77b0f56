// A staged service folder for end-to-end runs of the whole service, and the
// Python RPC client generated for them.
#pragma once

#include <string>

namespace testutil {

struct StageOptions {
  std::string convert = "/usr/bin/convert";  // bin/convert.exe links here
  std::string ffmpeg = "/usr/bin/ffmpeg";    // bin/ffmpeg.exe links here
  std::string key;                           // conf/catalogue.key when set; else the tool writes one
  bool metadata_library = false;             // copy the built libexiv.so beside the executable
};

// Stages the service in `stage`: a copy of the executable, bin/ links to the
// tools, conf/logs.xml writing every record to run.log, conf/config.cfg with
// the thumbnail root <stage>/thumbs and the upload folder <stage>/up, and a
// new catalogue dat/file.dat made by the creation tool. Fails the current
// test (and returns false) when a step fails.
bool StageService(const std::string& stage, const StageOptions& options = StageOptions());

// Generates the Python RPC client from the interface description into
// BinaryDir()/tests/<name> and returns that folder; empty when it fails
// (the test has failed then).
std::string GeneratePythonRpc(const std::string& name);

}  // namespace testutil
