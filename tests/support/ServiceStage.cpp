#include "support/ServiceStage.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace testutil {

namespace fs = std::filesystem;

ServiceStage::ServiceStage() {
  fs::copy_file(BinaryDir() + "/src/VLService", dir / "VLService");
  fs::copy_file(BinaryDir() + "/libexiv/libexiv.so", dir / "libexiv.so");
  WriteFile(dir / "conf/logs.xml",
            "<logging>\n  <filter enabled=\"true\"><tag>stdout</tag><type>console</type><level>INFO</level></filter>\n"
            "  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
            "<level>DEBUG</level><property name=\"filename\">run.log</property></filter>\n"
            "</logging>\n");
  WriteFile(dir / "conf/config.cfg",
            "\n[Main]\nThumbRootPath: " + dir / "thumbs" + "\nUploadPath: " + dir / "up" + "\n");
  fs::create_directories(dir / "bin");
  WriteFile(dir / "bin/convert.exe", "#!/bin/sh\nif [ -e '" + dir / "slow" + "' ]; then d=$(cat '" + dir / "slow" +
                                         "'); sleep \"${d:-2}\"; fi\nexec /usr/bin/convert \"$@\"\n");
  fs::permissions(dir / "bin/convert.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("/usr/bin/ffmpeg", dir / "bin/ffmpeg.exe");
  fs::create_directories(dir / "dat");
  RunResult made = testutil::Run({BinaryDir() + "/tools/catalogue-create", dir / "dat/file.dat"});
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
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
           return log.size() > 8000 ? log.substr(log.size() - 8000) : log;
         }();
}

}  // namespace testutil
