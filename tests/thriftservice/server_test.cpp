#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/thrift/TServer.h"
#include "support/RawRpcClient.h"
#include "support/RpcFakeHandler.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/thriftservice.h"

using namespace platform::thrift;
using testutil::RawRpcClient;
using testutil::WireBytes;

namespace {

// The framed server with the test double on an ephemeral loopback port.
class RunningServer {
 public:
  RunningServer() : processor_(RPCService::NewThriftServiceProcessor(handler_)), server_(processor_.get()) {
    Error err = server_.Listen("127.0.0.1", 0);
    EXPECT_FALSE(err) << err.message();
    thread_ = std::thread([this] { served_ = server_.Serve(); });
  }
  ~RunningServer() {
    server_.Stop();
    thread_.join();
  }
  uint16_t port() const { return server_.Port(); }

 private:
  testutil::RpcFakeHandler handler_;
  std::unique_ptr<RPCService::ThriftServiceProcessor> processor_;
  TFramedServer server_;
  std::thread thread_;
  Error served_;
};

std::string VersionCall(int32_t seqid) { return WireBytes().Call("GetServiceVersion", seqid).Stop().Framed(); }
std::string VersionReply(int32_t seqid) {
  return WireBytes().Msg("GetServiceVersion", T_REPLY, seqid).Field(T_STRING, 0).Str("1.0.3.20180404").Stop().Framed();
}

// A GetServiceVersion call padded with a skipped string field to exactly `size` bytes.
std::string PaddedCall(size_t size) {
  WireBytes head = WireBytes().Call("GetServiceVersion", 1).Field(T_STRING, 9);
  size_t pad = size - head.size() - 4 - 1;
  return head.Str(std::string(pad, 'p')).Stop().Framed();
}

}  // namespace

TEST(RpcServerTest, FrameLimitIsSixteenMillionBytes) {
  RunningServer server;
  RawRpcClient ok;
  ASSERT_TRUE(ok.Connect(server.port()));
  std::string call = PaddedCall(16384000);
  ASSERT_EQ(call.size(), 16384004u);
  ASSERT_TRUE(ok.Send(call));
  std::string reply;
  ASSERT_TRUE(ok.ReadFrame(&reply));
  EXPECT_EQ(reply.substr(4, 4), std::string("\x80\x01\x00\x02", 4));

  RawRpcClient big;
  ASSERT_TRUE(big.Connect(server.port()));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(big.Send(WireBytes().I32(16384001).Raw("x").str()));
  EXPECT_TRUE(big.SeesClose());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Incorrect frame size (16384001)"), std::string::npos) << err;

  // The other connection is untouched.
  ASSERT_TRUE(ok.Send(VersionCall(2)));
  ASSERT_TRUE(ok.ReadFrame(&reply));
  EXPECT_EQ(reply, VersionReply(2));
}

TEST(RpcServerTest, ConnectionsRunSideBySideAndAFaultClosesOnlyItsOwn) {
  RunningServer server;
  RawRpcClient faulty;
  ASSERT_TRUE(faulty.Connect(server.port()));

  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      RawRpcClient client;
      if (!client.Connect(server.port())) return;
      for (int i = 0; i < 50; ++i) {
        int32_t seq = c * 1000 + i;
        std::string reply;
        if (!client.Send(VersionCall(seq)) || !client.ReadFrame(&reply) || reply != VersionReply(seq)) return;
      }
      ++good;
    });
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(faulty.Send(WireBytes().Call("DeleteFileLabel", 1).Field(T_I32, 1).I32(-2).Stop().Framed()));
  EXPECT_TRUE(faulty.SeesClose());
  for (auto& t : clients) t.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("panic in processor: handler fault: "), std::string::npos);
  EXPECT_EQ(good.load(), 8);
}

TEST(RpcServerTest, AddressesThatCannotBeSetUpAreErrors) {
  testutil::RpcFakeHandler handler;
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  TFramedServer a(processor.get());
  ASSERT_FALSE(a.Listen("127.0.0.1", 0));
  TFramedServer b(processor.get());
  Error err = b.Listen("127.0.0.1", a.Port());
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("127.0.0.1:" + std::to_string(a.Port())), std::string::npos) << err.message();
  EXPECT_TRUE(ServeFramed("not-an-address", 0, processor.get()));

  // SetAddress checks the address only; a port in use fails when listening.
  TFramedServer c(processor.get());
  for (const char* bad : {"127.0.0.1", "localhost:19090", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1",
                          "127.0.0.1:9x", ":19090"}) {
    EXPECT_TRUE(c.SetAddress(bad)) << bad;
  }
  ASSERT_FALSE(c.SetAddress("127.0.0.1:" + std::to_string(a.Port())));
  err = c.ListenAndServe();
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("Address already in use"), std::string::npos) << err.message();
}

TEST(RpcServerTest, StopEndsServeAndOpenConnections) {
  auto server = std::make_unique<RunningServer>();
  RawRpcClient idle;
  ASSERT_TRUE(idle.Connect(server->port()));
  std::string reply;
  ASSERT_TRUE(idle.Send(VersionCall(1)));
  ASSERT_TRUE(idle.ReadFrame(&reply));
  server.reset();  // must not hang on the idle connection
  EXPECT_TRUE(idle.SeesClose());
}
