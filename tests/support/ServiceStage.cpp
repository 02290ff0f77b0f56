#include "support/ServiceStage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestUtil.h"

namespace testutil {

bool StageService(const std::string& stage, const StageOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(stage + "/dat", ec);
  fs::create_directories(stage + "/bin", ec);
  fs::copy_file(BinaryDir() + "/src/VLService", stage + "/VLService", ec);
  if (ec) {
    ADD_FAILURE() << "copy the executable: " << ec.message();
    return false;
  }
  if (options.metadata_library) fs::copy_file(BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so", ec);
  if (!ec) fs::create_symlink(options.convert, stage + "/bin/convert.exe", ec);
  if (!ec) fs::create_symlink(options.ffmpeg, stage + "/bin/ffmpeg.exe", ec);
  if (ec) {
    ADD_FAILURE() << "stage " << stage << ": " << ec.message();
    return false;
  }
  if (!options.key.empty()) WriteFile(stage + "/conf/catalogue.key", options.key + "\n");
  WriteFile(stage + "/conf/logs.xml",
            "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
            "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
            "</logging>\n");
  WriteFile(stage + "/conf/config.cfg", "[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage + "/up\n");
  RunResult made = Run({BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  if (made.exit_code != 0) {
    ADD_FAILURE() << "catalogue-create: " << made.out << made.err;
    return false;
  }
  return true;
}

std::string GeneratePythonRpc(const std::string& name) {
  const std::string gen = BinaryDir() + "/tests/" + name;
  Run({"mkdir", "-p", gen});
  RunResult g = Run({"thrift", "--gen", "py", "-out", gen, SourceDir() + "/idl/RPCService.thrift"});
  if (g.exit_code != 0) {
    ADD_FAILURE() << "thrift --gen py: " << g.err;
    return std::string();
  }
  return gen;
}

}  // namespace testutil
