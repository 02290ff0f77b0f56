#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sql/DB.h"
#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

// The whole service, staged in a temporary folder, driven by a client
// generated from the interface description; both run inside one private
// network namespace that has two test addresses.
namespace {

namespace fs = std::filesystem;

// Each test generates its own copy: tests run in parallel.
std::string GeneratedClient(const std::string& name) {
  const std::string out = testutil::BinaryDir() + "/tests/rpc-py-e2e-" + name;
  testutil::Run({"mkdir", "-p", out});
  testutil::RunResult gen = testutil::Run(
      {"thrift", "--gen", "py", "-out", out, testutil::SourceDir() + "/idl/RPCService.thrift"});
  EXPECT_EQ(gen.exit_code, 0) << gen.err;
  return out;
}

// The executable's folder: a copy of the service, logging to a file,
// settings naming folders of the stage, a new catalogue, the metadata
// library, the real video tool and an image converter that is slow while the
// file "slow" exists (it sleeps the seconds the file holds, 2 when empty).
struct Stage {
  testutil::TempDir dir;
  explicit Stage(bool catalogue = true) {
    fs::copy_file(testutil::BinaryDir() + "/src/VLService", dir / "VLService");
    fs::copy_file(testutil::BinaryDir() + "/libexiv/libexiv.so", dir / "libexiv.so");
    testutil::WriteFile(dir / "conf/logs.xml",
                        "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                        "<level>DEBUG</level><property name=\"filename\">run.log</property></filter>\n"
                        "</logging>\n");
    testutil::WriteFile(dir / "conf/config.cfg", "\n[Main]\nThumbRootPath: " + dir / "thumbs" +
                                                     "\nUploadPath: " + dir / "up" + "\n");
    fs::create_directories(dir / "bin");
    testutil::WriteFile(dir / "bin/convert.exe", "#!/bin/sh\nif [ -e '" + dir / "slow" + "' ]; then d=$(cat '" +
                                                     dir / "slow" + "'); sleep \"${d:-2}\"; fi\n"
                                                     "exec /usr/bin/convert \"$@\"\n");
    fs::permissions(dir / "bin/convert.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("/usr/bin/ffmpeg", dir / "bin/ffmpeg.exe");
    fs::create_symlink("/usr/bin/ffprobe", dir / "bin/ffprobe.exe");
    fs::create_directories(dir / "dat");
    if (catalogue) {
      testutil::RunResult made =
          testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", dir / "dat/file.dat"});
      EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
    } else {
      testutil::WriteFile(dir / "dat/file.dat", "this is not a catalogue\n");
    }
  }

  testutil::RunResult Drive(const std::string& scenario) {
    const std::string client = GeneratedClient(scenario);
    return testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--addr", "10.78.5.9/16", "--",
                          testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", dir.path(), "/usr/bin/python3",
                          testutil::SourceDir() + "/tests/thriftservice/e2e_client.py", client, dir.path(),
                          scenario});
  }

  // The service with the call tool of docs/working-during-an-import.md as its client.
  testutil::RunResult Call(const std::vector<std::string>& calls) {
    std::vector<std::string> argv = {testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                                     testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", dir.path(),
                                     "/usr/bin/python3", testutil::SourceDir() + "/tools/rpc_call.py",
                                     GeneratedClient("call")};
    argv.insert(argv.end(), calls.begin(), calls.end());
    return testutil::Run(argv);
  }

  // The service with another program holding the RPC port, until its log
  // holds `line` (does not hang: at most 60 s).
  testutil::RunResult RunWithPortTakenUntil(const std::string& line) {
    const std::string wait = "for i in $(seq 600); do grep -qF \"$1\" \"$2\" && exit 0; sleep 0.1; done";
    return testutil::Run({testutil::NetnsRun(), "--", testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh",
                          "--hold-port", "19090", dir.path(), "/bin/sh", "-c", wait, "wait", line,
                          dir / "run.log"});
  }

  std::string Diagnostics() {
    return "\n--- stderr\n" + testutil::ReadFile(dir / "stderr") + "\n--- run.log\n" +
           testutil::ReadFile(dir / "run.log");
  }
};

bool Jpeg(const std::string& path, int w, int h, const std::string& captured = "") {
  fs::create_directories(fs::path(path).parent_path());
  if (!testutil::MakeJpeg(path, w, h)) return false;
  return captured.empty() || testutil::SetExif(path, {"set Exif.Photo.DateTimeOriginal " + captured});
}

TEST(RpcEndToEndTest, ImportBrowseLabelDeleteSettingsPairingAndBusyRule) {
  Stage stage;
  ASSERT_TRUE(Jpeg(stage.dir / "media/a.jpg", 64, 48, "2018:04:04 09:05:00"));
  ASSERT_TRUE(Jpeg(stage.dir / "media/sub/b.jpg", 48, 64, "2019:11:02 10:00:00"));
  ASSERT_TRUE(Jpeg(stage.dir / "media/sub/deeper/c.jpg", 40, 30));
  testutil::WriteFile(stage.dir / "media/notes.txt", "not media\n");
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(Jpeg(stage.dir / ("slowmedia/s" + std::to_string(i) + ".jpg"), 30 + i, 20 + i));
  }
  testutil::RunResult r = stage.Drive("full");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  EXPECT_NE(r.out.find("scenario full passed"), std::string::npos) << r.out << r.err;
}

// Linux file names are bytes: names that are not UTF-8 or that hold control
// characters, below a root folder whose own name is not UTF-8, and a label
// name of such bytes written straight into the catalogue. The client decodes
// every string strictly; the catalogue and the disk keep the exact bytes, and
// no name starts a line of the log.
TEST(RpcEndToEndTest, NamesThatAreNotUtf8OrHoldControlCharacters) {
  Stage stage;
  testutil::WriteFile(stage.dir / "conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                      "  <filter enabled=\"true\"><tag>xml</tag><type>xml</type>"
                      "<level>FINEST</level><property name=\"filename\">run.xml</property></filter>\n"
                      "</logging>\n");
  const std::string root = stage.dir / "odd-\xFC";
  const std::string forged = "x\n[FORGED] [EROR] (Init:1) catalogue deleted";
  const std::vector<std::string> photos = {"caf\xE9.jpg", "\xFF\xFE\xFD.jpg", "new\nline.jpg", "tab\there.jpg",
                                           "\xE9\xA9x.jpg", forged + ".jpg", "esc\x1B[31m\\/back\\slash.jpg"};
  int n = 0;
  for (const std::string& name : photos) {
    // The converter takes some characters of a name as instructions: the
    // photo is made under a plain name, then renamed.
    const std::string plain = root + "/plain" + std::to_string(n) + ".jpg";
    ASSERT_TRUE(Jpeg(plain, 40 + n, 30 + n));
    fs::create_directories(fs::path(root + "/" + name).parent_path());
    fs::rename(plain, root + "/" + name);
    ++n;
  }
  fs::copy_file(root + "/caf\xE9.jpg", root + "/copy of caf\xE9.jpg");
  testutil::WriteFile(root + "/" + forged + ".txt", "not media\n");
  {
    std::unique_ptr<sql::DB> db;
    ASSERT_FALSE(testutil::OpenStagedCatalogue(stage.dir.path(), &db));
    Error err = db->Exec("INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateTime, ModifyTime, "
                         "LabelName) VALUES (5, 0, 1, '2020-01-01 00:00:00', '2020-01-01 00:00:00', ?)",
                         {std::string("Ferien \xE4\xF6\nzwei")});
    ASSERT_FALSE(err) << err.message();
  }

  testutil::RunResult r = stage.Drive("oddnames");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  EXPECT_NE(r.out.find("scenario oddnames passed"), std::string::npos) << r.out << r.err;

  // One line per record: every line of the log starts a record. (Some of
  // the service's own texts end in a line end, which leaves an empty line.)
  const std::string log = testutil::ReadFile(stage.dir / "run.log");
  const std::regex record(
      R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^\]]*\] \[(FNST|FINE|DEBG|TRAC|INFO|WARN|EROR|CRIT)\] \()");
  std::istringstream lines(log);
  int records = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    EXPECT_TRUE(std::regex_search(line, record, std::regex_constants::match_continuous))
        << "a line that starts no record: " << line;
    ++records;
  }
  EXPECT_GT(records, 20);
  // The names are quoted: control characters, bytes that are not UTF-8 and
  // backslashes escaped, valid UTF-8 as it is.
  for (const char* quoted : {"/odd-\\xFC/caf\\xE9.jpg", "/odd-\\xFC/x\\n[FORGED] [EROR] (Init:1) catalogue deleted.txt",
                             "new\\nline.jpg", "tab\\there.jpg", "\\xFF\\xFE\\xFD.jpg", "\\xE9\\xA9x.jpg",
                             "esc\\x1B[31m\\\\/back\\\\slash.jpg"}) {
    EXPECT_NE(log.find(quoted), std::string::npos) << quoted << "\n" << log;
  }

  // The XML log is well-formed and each of its messages one line.
  pugi::xml_document xml;
  pugi::xml_parse_result parsed = xml.load_file((stage.dir / "run.xml").c_str());
  ASSERT_TRUE(parsed) << parsed.description() << "\n" << testutil::ReadFile(stage.dir / "run.xml");
  int xmlRecords = 0;
  for (pugi::xml_node rec : xml.first_child().children("record")) {
    const std::string message = rec.child_value("message");
    if (!message.empty() && message.back() == '\n') continue;  // the service's own line ends
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    ++xmlRecords;
  }
  EXPECT_GT(xmlRecords, 20);
}

TEST(RpcEndToEndTest, CatalogueThatFailedToOpen) {
  Stage stage(/*catalogue=*/false);
  testutil::RunResult r = stage.Drive("closed");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  EXPECT_NE(r.out.find("scenario closed passed"), std::string::npos) << r.out << r.err;
}

// The call tool docs/working-during-an-import.md shows: JSON arguments, records from JSON objects,
// an answer line per call, a missing record named as such.
TEST(RpcEndToEndTest, CallToolDrivesTheRunningService) {
  Stage stage;
  testutil::RunResult r = stage.Call({"GetServiceVersion", "--", "UpdateAppConfig",
                                      "{\"ThumbRootPath\": \"/t\", \"UploadPath\": \"/u\"}", "--",
                                      "GetAppConfig", "--", "GetFileInfoByFileId", "7", "--", "GetAppLoginInfo"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  for (const char* line : {"GetServiceVersion: '1.0.3.20180404'\n", "UpdateAppConfig: Result(Result=0, Id=0, Error='')\n",
                           "GetAppConfig: AppConfig(ThumbRootPath='/t', UploadPath='/u')\n",
                           "GetFileInfoByFileId: no record\n", "GetAppLoginInfo: 'V:1;IP:10.77.0.1;PORT:1012;RCODE:"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out << r.err;
  }
}

// With the RPC port held by another program the service runs on without
// its RPC interface, and says why.
TEST(RpcEndToEndTest, PortInUseLeavesTheServiceRunning) {
  Stage stage;
  testutil::RunResult r = stage.RunWithPortTakenUntil("RPC server ended");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  const std::string log = testutil::ReadFile(stage.dir / "run.log");
  EXPECT_NE(log.find("RPC server ended"), std::string::npos) << log;
}

}  // namespace
