// The whole service, staged in a temporary folder, serving its phone API on
// port 1012 inside one private network namespace with the test address
// 10.77.0.1/24; the client there also pairs over RPC, restarts the service
// and holds the port for the start that must fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "datalayer/database.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(HttpEndToEndTest, RoutesPairingRestartLimitsAndNoSecretInAnyOutput) {
  testutil::TempDir dir;
  const std::string stage = dir.path();
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", dir / "VLService");
  testutil::WriteFile(dir / "conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(dir / "conf/config.cfg",
                      "[Main]\nThumbRootPath: " + dir / "thumbs" + "\nUploadPath: " + dir / "up" + "\n");
  fs::create_directories(dir / "dat");
  testutil::RunResult made = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", dir / "dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  {
    datalayer::VelmoraDB db;
    db.SetKeyBase(stage);  // the new catalogue's own key
    ASSERT_FALSE(db.Init(dir / "dat/file.dat"));
    ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 200000005, .ClientUUID = "dev-A",
                                                   .AlbumName = "dev-A", .LastFileTimestamp = "1520000000000",
                                                   .UploadTimestamp = "1520000000000"}));
  }
  const std::string gen = testutil::BinaryDir() + "/tests/rpc-py-http-e2e";
  testutil::Run({"mkdir", "-p", gen});
  testutil::RunResult g = testutil::Run(
      {"thrift", "--gen", "py", "-out", gen, testutil::SourceDir() + "/idl/RPCService.thrift"});
  ASSERT_EQ(g.exit_code, 0) << g.err;

  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                                         testutil::SourceDir() + "/tests/restapi/http_e2e_client.py", gen, stage});
  const std::string log = testutil::ReadFile(dir / "run.log");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- run1.stderr\n"
                            << testutil::ReadFile(dir / "run1.stderr") << "\n--- run.log\n" << log;
  EXPECT_NE(r.out.find("http scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());

  // No pairing or auth code in the FINEST log or either output of any run.
  std::istringstream secrets(testutil::ReadFile(dir / "secrets.txt"));
  std::string outputs = log;
  for (const char* run : {"taken", "run1", "run2"}) {
    outputs += testutil::ReadFile(dir / (std::string(run) + ".stdout"));
    outputs += testutil::ReadFile(dir / (std::string(run) + ".stderr"));
  }
  int n = 0;
  for (std::string code; std::getline(secrets, code);) {
    if (code.empty()) continue;
    ++n;
    EXPECT_EQ(outputs.find(code), std::string::npos) << "code " << n << " reached an output";
  }
  EXPECT_GE(n, 8);
  EXPECT_NE(log.find("LocalLogin, DeviceName:Phone A,DeviceUUID:dev-A"), std::string::npos) << log;

  // One row per device: first name kept, latest auth code, 19-character time,
  // "1.005" stored as 1004999; the empty identifier stored nothing. The reset
  // kept the label id.
  datalayer::VelmoraDB db;
  db.SetKeyBase(stage);
  ASSERT_FALSE(db.Init(dir / "dat/file.dat"));
  std::vector<datalayer::LocalAuthInfo> rows;
  ASSERT_FALSE(db.LoadLoginInfo(&rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ClientName + "|" + rows[0].ClientUUID, "Phone A|dev-A");
  EXPECT_EQ(rows[1].ClientName + "|" + rows[1].ClientUUID, "Phone B|dev-B");
  EXPECT_TRUE(std::regex_match(rows[0].LoginTime, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  int64_t lat = 0, lng = 0;
  ASSERT_FALSE(db.GetLocationFromLoginfo(&lat, &lng));
  EXPECT_EQ(lat, 3000000);  // dev-B's login is the oldest latest login
  datalayer::UploadMark mark;
  bool found = false;
  ASSERT_FALSE(db.GetLastUploadFileTimestamp("dev-A", &mark, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(mark.FileLableId, 200000005);
  EXPECT_EQ(mark.LastFileTimestamp + mark.UploadTimestamp, "");
}

}  // namespace
