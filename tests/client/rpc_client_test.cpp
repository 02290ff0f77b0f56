// The generated client stub against the service's own method table and
// server, with the tests' stand-in handler behind it; and vlctl's exit codes
// for a service that is not there, that closes the connection without an
// answer, or that is importing.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <thread>

#include "Service.h"
#include "platform/net/TcpConnect.h"
#include "platform/thrift/TApplicationException.h"
#include "platform/thrift/TServer.h"
#include "support/RpcFakeHandler.h"
#include "support/TestUtil.h"
#include "thriftservice/RPCService/thriftservice.h"

namespace {

using platform::thrift::ErrorKind;

struct FakeService {
  testutil::RpcFakeHandler handler;
  std::unique_ptr<RPCService::ThriftServiceProcessor> processor = RPCService::NewThriftServiceProcessor(handler);
  platform::thrift::TFramedServer server{processor.get()};
  std::thread serving;

  explicit FakeService(std::function<bool(int)> admit = nullptr) {
    if (admit) server.SetAdmission(std::move(admit));
    EXPECT_TRUE(server.Listen("127.0.0.1", 0).ok());
    serving = std::thread([this] { (void)server.Serve(); });
  }
  ~FakeService() {
    server.Stop();
    serving.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server.Port()); }
};

TEST(RpcClientStubTest, EveryKindOfArgumentAndAnswer) {
  FakeService fake;
  std::unique_ptr<vlctl::Service> s;
  ASSERT_FALSE(vlctl::Service::Connect(fake.Address(), 0, &s));
  RPCService::ThriftServiceClient& c = s->rpc();

  std::string text;
  ASSERT_TRUE(c.GetServiceVersion(&text).ok());
  EXPECT_EQ(text, "1.0.3.20180404");

  // A record argument, and a record answer.
  RPCService::FileLabel l;
  l.FileLabelId = 5;
  l.FFileLabel = 7;
  l.LabelName = "Trip";
  std::optional<RPCService::Result_> r;
  ASSERT_TRUE(c.AddFileLabel(l, &r).ok());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ID, 12);
  EXPECT_EQ(r->Error, "Trip");

  // Scalar arguments in their order, a list argument and a list answer.
  std::vector<int32_t> ids;
  ASSERT_TRUE(c.GetLabelOfFileIds(1, 2, "abc", 32, &ids).ok());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 32}));
  ASSERT_TRUE(c.SearchFiles("2021-12-24 00:00:00", "x", {4, 5}, &ids).ok());
  EXPECT_EQ(ids, (std::vector<int32_t>{19, 1, 4, 5}));
  int32_t saved = 0;
  RPCService::FileDetail d;
  d.FileId = 3;
  d.FileDetailId = 9;
  ASSERT_TRUE(c.SaveFileOfDetail(d, &saved).ok());
  EXPECT_EQ(saved, 3009);

  // Maps and lists of records; a streamed map entry by entry, in key order.
  std::map<int32_t, RPCService::FileType> types;
  ASSERT_TRUE(c.GetFileTypes(&types).ok());
  ASSERT_EQ(types.count(2), 1u);
  EXPECT_EQ(types[2].FileExName, "jpg");
  std::vector<RPCService::FileLabel> labels;
  ASSERT_TRUE(c.GetFileOfLabels(4, &labels).ok());
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].LabelName, "two");
  std::vector<int32_t> keys;
  ASSERT_TRUE(c.GetFileInfos([&](int32_t k, RPCService::FileInfo&& f) {
                 EXPECT_EQ(f.FileId, k);
                 EXPECT_EQ(f.FileSize, 5LL * 1024 * 1024 * 1024);
                 keys.push_back(k);
                 return Error();
               }).ok());
  EXPECT_EQ(keys, (std::vector<int32_t>{7, 9}));

  // An absent record is no failure; a missing non-record value is.
  std::optional<RPCService::FileInfo> f;
  ASSERT_TRUE(c.GetFileInfoByFileId(0, &f).ok());
  EXPECT_FALSE(f);
  ASSERT_TRUE(c.GetFileInfoByFileId(3, &f).ok());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FileName, "b\xC3\xA4r.jpg");

  // The service's exception comes back as an application error, and the
  // connection serves the next call.
  platform::thrift::TError e = c.DeleteFileLabel(-1, &r);
  EXPECT_EQ(e.kind(), ErrorKind::kApplication);
  EXPECT_EQ(e.code(), platform::thrift::kAppInternalError);
  EXPECT_EQ(e.message(), "Internal error processing DeleteFileLabel: catalogue is not open");
  vlctl::Outcome o = s->Failed("DeleteFileLabel", e);
  EXPECT_EQ(o.code, vlctl::kRefused);
  ASSERT_TRUE(c.GetAppLoginInfo(&text).ok());
  EXPECT_EQ(text, "V:1;IP:127.0.0.1;PORT:1012;RCODE:TESTCODE;");

  // An error of the entry callback ends the call.
  e = c.GetFileInfos([](int32_t, RPCService::FileInfo&&) { return Error("out of room"); });
  EXPECT_EQ(e.message(), "out of room");
}

// vlctl itself, as a script runs it.
testutil::RunResult Vlctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testutil::BinaryDir() + "/client/vlctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::Run(argv);
}

// One line on standard error, none on standard output.
void ExpectOneLine(const testutil::RunResult& r, const std::string& part) {
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(VlctlExitCodeTest, NoServiceClosedConnectionBusyServiceAndUsage) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    FakeService gone;
    port = gone.server.Port();
  }
  const std::string nowhere = "127.0.0.1:" + std::to_string(port);
  testutil::RunResult r = Vlctl({"--address", nowhere, "status"});
  EXPECT_EQ(r.exit_code, vlctl::kNoService);
  ExpectOneLine(r, "no service at " + nowhere);

  {
    FakeService refusing([](int) { return false; });
    for (const char* cmd : {"status", "files", "pair"}) {
      r = Vlctl({"--address", refusing.Address(), cmd, "--json"});
      EXPECT_EQ(r.exit_code, vlctl::kClosed) << cmd << ": " << r.err;
      // With --json the error is also one JSON object on standard output.
      EXPECT_EQ(r.out.rfind("{\"error\":\"the service at ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find(",\"exit\":4}\n"), std::string::npos) << r.out;
      r.out.clear();
      ExpectOneLine(r, "closed the connection without an answer");
    }
  }

  // The stand-in handler reports an import under way: the catalogue
  // commands answer (through the service's own methods, which work then);
  // the root paths, which come from one of the 33, wait for its end.
  FakeService busy;
  for (std::vector<std::string> cmd : {std::vector<std::string>{"files"}, {"labels"}, {"show", "3"},
                                       {"search", "--from", "2021-12-24", "--to", "2021-12-24"}}) {
    cmd.insert(cmd.begin(), {"--address", busy.Address()});
    r = Vlctl(cmd);
    EXPECT_EQ(r.exit_code, 0) << cmd[2] << ": " << r.err;
    EXPECT_EQ(r.err, "") << cmd[2];
  }
  r = Vlctl({"--address", busy.Address(), "roots"});
  EXPECT_EQ(r.exit_code, vlctl::kRefused) << r.err;
  ExpectOneLine(r, "importing /photos (3 of 2 files)");
  r = Vlctl({"--address", busy.Address(), "pair", "--text"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("V:1;IP:127.0.0.1;PORT:1012;RCODE:TESTCODE;\n"), std::string::npos);
  // Output to a pipe has no control characters.
  for (unsigned char ch : r.out) EXPECT_TRUE(ch == '\n' || ch >= 0x20) << int(ch);

  struct {
    std::vector<std::string> args;
  } usage[] = {
      {{"search", "--from", "2021-02-30", "--to", "2021-03-01"}},
      {{"search", "--from", "2021-12-24"}},
      {{"files", "--month", "2021-13"}},
      {{"show", "abc"}},
      {{"trash", "0"}},
      {{"import", "/no/such/folder"}},
      {{"delete", "3"}},  // no terminal to ask on, and no --yes
      {{"frobnicate"}},
      {{}},
      {{"--address", "nowhere", "status"}},
  };
  for (const auto& u : usage) {
    std::vector<std::string> args = u.args;
    if (args.empty() || args[0] != "--address") args.insert(args.begin(), {"--address", busy.Address()});
    r = Vlctl(args);
    EXPECT_EQ(r.exit_code, vlctl::kUsage) << (u.args.empty() ? "" : u.args[0]) << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  const int before = busy.handler.calls.load();
  r = Vlctl({"--address", busy.Address(), "delete", "3"});
  EXPECT_EQ(busy.handler.calls.load(), before) << "delete without --yes called the service";

  for (const char* help : {"--help", "-h"}) {
    r = Vlctl({help});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Usage: vlctl"), std::string::npos);
  }
  r = Vlctl({"import", "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("--detach"), std::string::npos);
}

// Words after "--" are words: a command that takes none refuses them as a
// usage error, and "--json" there neither asks for JSON nor reaches the service.
TEST(VlctlExitCodeTest, WordsAfterDoubleDashAreNotOptions) {
  FakeService busy;
  const int before = busy.handler.calls.load();
  for (std::vector<std::string> cmd : {std::vector<std::string>{"files", "--", "--json"},
                                       {"files", "--limit", "3", "--", "--limit", "3"},
                                       {"status", "--", "--json"},
                                       {"labels", "--", "x"},
                                       {"files", "extra"}}) {
    cmd.insert(cmd.begin(), {"--address", busy.Address()});
    testutil::RunResult r = Vlctl(cmd);
    EXPECT_EQ(r.exit_code, vlctl::kUsage) << cmd[2] << ": " << r.err;
    ExpectOneLine(r, "The following argument was not expected: " + cmd[cmd.size() - (cmd[3] == "--limit" ? 2 : 1)]);
    EXPECT_EQ(r.err.rfind("vlctl: The following", 0), 0u) << r.err;
  }
  EXPECT_EQ(busy.handler.calls.load(), before);
  // A command that takes words gets the option-like one as its word.
  testutil::RunResult r = Vlctl({"import", "--", "--json"});
  EXPECT_EQ(r.exit_code, vlctl::kUsage);
  ExpectOneLine(r, "--json (No such file or directory)");
}

}  // namespace
