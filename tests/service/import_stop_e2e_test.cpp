// The whole service, staged with a converter that hangs on demand, inside a
// private network namespace: SIGTERM in the middle of an import stops the
// import first, then the tools, and a second run's import leaves every row
// with its thumbnail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(ImportStopEndToEndTest, SigtermMidImportStopsTheImportThenTheTools) {
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  const std::string tool = dir / "convert";
  testutil::WriteFile(tool, "#!/bin/sh\nif [ -e '" + stage + "/hang' ]; then echo $$ >> '" + stage +
                                "/tool.pids'; exec /bin/sleep 600; fi\nexec /usr/bin/convert \"$@\"\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  testutil::StageOptions options;
  options.convert = tool;
  options.metadata_library = fs::exists(testutil::BinaryDir() + "/libexiv/libexiv.so");
  ASSERT_TRUE(testutil::StageService(stage, options));
  const std::string media = dir / "media";
  fs::create_directories(media);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(testutil::MakeJpeg(media + "/p" + std::to_string(i) + ".jpg", 40 + i, 30));
  const std::string gen = testutil::GeneratePythonRpc("rpc-py-import-stop-e2e");
  ASSERT_FALSE(gen.empty());

  testutil::RunResult r =
      testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                     testutil::SourceDir() + "/tests/service/import_stop_e2e_client.py", gen, stage, media});
  if (r.exit_code == 125) GTEST_SKIP() << "no network namespace here";
  std::string outputs;
  for (const char* run : {"run1", "run2"}) {
    outputs += std::string("\n--- ") + run + ".stderr\n" + testutil::ReadFile(stage + "/" + run + ".stderr");
  }
  const std::string log = testutil::ReadFile(stage + "/run.log");
  outputs += "\n--- run.log (end)\n" + (log.size() > 6000 ? log.substr(log.size() - 6000) : log);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << outputs;
  EXPECT_NE(r.out.find("import stop scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

}  // namespace
