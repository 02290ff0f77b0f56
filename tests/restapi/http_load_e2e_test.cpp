// The whole service, staged in a temporary folder, under the load of many
// hosts at once, inside one private network namespace with the test address
// 10.77.0.1/24: connections held open (silent or sending a header one byte
// a second) from many addresses and from one, and 60 MiB bodies from 32
// addresses. The client (http_load_e2e_client.py) checks the answers and
// reads the service's threads, descriptors and memory from /proc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// The client's exit code for a machine that cannot run the scenario.
constexpr int kSkip = 77;

// The last `n` bytes of `text`, so that a failure's output stays readable.
std::string Tail(const std::string& text, size_t n = 4096) {
  return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

class HttpLoadEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(testutil::BinaryDir() + "/src/VLService", dir_ / "VLService");
    testutil::WriteFile(dir_ / "conf/logs.xml",
                        "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                        "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                        "</logging>\n");
    testutil::WriteFile(dir_ / "conf/config.cfg",
                        "[Main]\nThumbRootPath: " + dir_ / "thumbs" + "\nUploadPath: " + dir_ / "up" + "\n");
    fs::create_directories(dir_ / "dat");
    testutil::RunResult made =
        testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", dir_ / "dat/file.dat"});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    testutil::Run({"mkdir", "-p", gen_});
    testutil::RunResult g =
        testutil::Run({"thrift", "--gen", "py", "-out", gen_, testutil::SourceDir() + "/idl/RPCService.thrift"});
    ASSERT_EQ(g.exit_code, 0) << g.err;
  }

  // Runs one scenario of the client; its output is printed, and on a failure
  // the end of the service's error output and log with it.
  void RunScenario(const std::string& scenario) {
    testutil::RunResult r =
        testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                       testutil::SourceDir() + "/tests/restapi/http_load_e2e_client.py", gen_, dir_.path(), scenario});
    if (r.exit_code == kSkip) GTEST_SKIP() << r.out;
    ASSERT_EQ(r.exit_code, 0) << r.out << Tail(r.err) << "\n--- " << scenario << ".stderr\n"
                              << Tail(testutil::ReadFile(dir_ / (scenario + ".stderr"))) << "\n--- run.log\n"
                              << Tail(testutil::ReadFile(dir_ / "run.log"), 2048);
    EXPECT_NE(r.out.find(scenario + " scenario passed"), std::string::npos) << r.out;
    std::printf("%s", r.out.c_str());
  }

  testutil::TempDir dir_;
  const std::string gen_ = dir_ / "rpc-py";  // the RPC client the staged-service helper imports
};

// 2,000 connections from 80 addresses, half silent and half sending a header
// one byte a second, each opened again when the service closes it, plus 1,000
// from 10.77.0.1, for 25 s: a "/check" from another address once a second is
// answered within 8 s every time (before the 10 s header deadline that
// would free a check held behind the holders), the service's thread count
// stays at its value after start, every holder is closed at the header
// deadline (twice over, however long a loaded machine takes), all but 32 of
// the one address's connections before it, and the descriptors come back to
// their count after start.
TEST_F(HttpLoadEndToEndTest, HeldConnectionsShutOutNoPhoneAndCostNoThread) { RunScenario("holders"); }

// 32 bodies of 60 MiB at once from 32 addresses: each is answered (200, or
// 503 {"Error":"Service busy"} when it waited too long for body budget), and
// the resident memory stays within its value after start plus 320 MiB.
TEST_F(HttpLoadEndToEndTest, LargeBodiesFromManyHostsStayWithinTheBodyBudget) { RunScenario("bodies"); }

}  // namespace
