/*
 * Builds a runnable service folder on disk and drives it through outside processes. StageService
 * lays out the binaries, links and configuration and then has the creation tool make the
 * catalogue, which OpenStagedCatalogue can open afterwards. ServiceStage does the staging in its
 * constructor with a scripted converter, and its Run and Diagnostics work on that same folder.
 * Failed staging or generation steps are recorded as test failures here, so callers get only a
 * plain result.
 */
#include "support/ServiceStage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "datalayer/passphrase.h"
#include "platform/sql/DB.h"

namespace testutil {

namespace fs = std::filesystem;

bool StageService(const std::string& stage, const StageOptions& options) {
  std::error_code ec;
  fs::create_directories(stage + "/dat", ec);
  fs::create_directories(stage + "/bin", ec);
  fs::copy_file(BinaryDir() + "/src/VLService", stage + "/VLService", ec);
  if (ec) {
    ADD_FAILURE() << "copy the executable: " << ec.message();
    return false;
  }
  // Neither copy_file nor create_symlink replaces an existing target here, so staging twice into
  // one folder fails. Later steps are skipped once ec is set, which keeps the first error for the
  // message.
  if (options.metadata_library) fs::copy_file(BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so", ec);
  if (!ec) fs::create_symlink(options.convert, stage + "/bin/convert.exe", ec);
  if (!ec) fs::create_symlink(options.ffmpeg, stage + "/bin/ffmpeg.exe", ec);
  if (!ec) fs::create_symlink(options.ffprobe, stage + "/bin/ffprobe.exe", ec);
  if (ec) {
    ADD_FAILURE() << "stage " << stage << ": " << ec.message();
    return false;
  }
  // Has to come before the creation tool runs, since the tool writes a key of its own when none
  // was given.
  if (!options.key.empty()) WriteFile(stage + "/conf/catalogue.key", options.key + "\n");
  WriteFile(stage + "/conf/logs.xml",
            options.console
                ? "<logging>\n  <filter enabled=\"true\"><tag>stdout</tag><type>console</type><level>INFO</level>"
                  "</filter>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                  "<level>DEBUG</level><property name=\"filename\">run.log</property></filter>\n"
                  "</logging>\n"
                : "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                  "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                  "</logging>\n");
  WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage + "/up\n"
            // A working probe at nice 10 beside busy cores can take longer than the 10 s default.
            "ProbeSeconds: 120\n");
  RunResult made = testutil::Run({BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  if (made.exit_code != 0) {
    ADD_FAILURE() << "catalogue-create: " << made.out << made.err;
    return false;
  }
  return true;
}

Error OpenStagedCatalogue(const std::string& stage, std::unique_ptr<sql::DB>* db) {
  sql::ConnOptions opts;
  // A passphrase error returns before the open, with db not yet passed on.
  if (Error err = datalayer::CataloguePassphrase(stage, &opts.passphrase)) return err;
  opts.path = stage + "/dat/file.dat";
  return sql::DB::Open(opts, db);
}

std::string GeneratePythonRpc(const std::string& name) {
  const std::string gen = BinaryDir() + "/tests/" + name;
  // The thrift compiler expects its -out folder to exist already.
  testutil::Run({"mkdir", "-p", gen});
  RunResult g = testutil::Run({"thrift", "--gen", "py", "-out", gen, SourceDir() + "/idl/RPCService.thrift"});
  if (g.exit_code != 0) {
    ADD_FAILURE() << "thrift --gen py: " << g.err;
    return std::string();
  }
  return gen;
}

ServiceStage::ServiceStage() {
  // The slow converter lives beside the stage; bin/convert.exe links to it.
  const std::string convert = dir / "slow-convert";
  // Both files are looked at for each conversion, so a test can add or remove them while the
  // service runs. "slow" is read once, before "hold" is polled every 0.05 s. The exec hands the
  // arguments on unchanged and makes the real tool's exit status the script's own.
  WriteFile(convert, "#!/bin/sh\nif [ -e '" + dir / "slow" + "' ]; then d=$(cat '" + dir / "slow" +
                         "'); sleep \"${d:-2}\"; fi\nwhile [ -e '" + dir / "hold" +
                         "' ]; do sleep 0.05; done\nexec /usr/bin/convert \"$@\"\n");
  // WriteFile sets no execute bit, and without one the service could not start the script through
  // its link.
  fs::permissions(convert, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  StageOptions options;
  options.convert = convert;
  options.metadata_library = true;
  options.console = true;
  // A constructor has no result to return; a failed stage has already been recorded against the
  // test.
  StageService(dir.path(), options);
}

RunResult ServiceStage::Run(const std::vector<std::string>& client) {
  std::vector<std::string> argv = {NetnsRun(), "--addr", "10.77.0.1/24", "--",
                                   SourceDir() + "/tests/thriftservice/e2e_run.sh", dir.path()};
  argv.insert(argv.end(), client.begin(), client.end());
  return testutil::Run(argv);
}

std::string ServiceStage::Diagnostics() {
  return "\n--- stdout\n" + ReadFile(dir / "stdout") + "\n--- stderr\n" + ReadFile(dir / "stderr") +
         "\n--- run.log (end)\n" + [this] {
           std::string log = ReadFile(dir / "run.log");
           // Keeps the last 8000 bytes: a log of 20000 bytes is shown from offset 12000.
           return log.size() > 8000 ? log.substr(log.size() - 8000) : log;
         }();
}

}  // namespace testutil
