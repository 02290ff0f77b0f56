/*
 * Checks how a failed write is reported, from the single protocol call up to the connection. The
 * first test writes result records through a protocol that fails at a chosen call and compares the
 * text that each layer has put in front of the cause. The second feeds framed calls to
 * ServeConnection over a stream whose writes all fail, then counts writes and handler calls to see
 * whether the connection went on. A failed reply ends it; a failed exception message does not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FailingProtocol.h"
#include "platform/thrift/TServer.h"
#include "support/RpcFakeHandler.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/thriftservice.h"

using namespace platform::thrift;
using testutil::WireBytes;

TEST(RpcMethodRecordsTest, ResultWriteFailuresNameTheStep) {
  RPCService::ThriftServiceGetFileInfosResult infos;
  infos.Success.emplace();
  // The entries are handed over one by one while the map is being written. When Put fails, this
  // returns its own error, yet the cases below expect the protocol's text with boom and not
  // refused: the write error takes precedence.
  infos.Success->produce = [](TMapSink<RPCService::FileInfo>* sink) {
    return sink->Put(1, RPCService::FileInfo()) ? Error() : Error("refused");
  };
  RPCService::ThriftServiceGetFileOfLabelsResult labels;
  labels.Success = std::vector<RPCService::FileLabel>{RPCService::FileLabel()};
  RPCService::ThriftServiceGetFileOfLabelIdsResult ids;
  ids.Success = std::vector<int32_t>{5};
  RPCService::ThriftServiceGetServiceVersionResult version;
  version.Success = "v";
  RPCService::ThriftServiceGetAppConfigResult conf;
  conf.Success.emplace();

  struct Case {
    std::function<TError(TProtocol*)> write;
    // Counts protocol calls from 1; the call with this number fails.
    int step;
    std::string error;
  };
  const std::string kInfos = "*RPCService.ThriftServiceGetFileInfosResult";
  // For ids the calls run: 1 struct begin, 2 field begin, 3 list begin, 4 the element 5, 5 list
  // end, 6 field end. Thus step 4 is an i32 for ids but the start of a nested struct for labels,
  // whose error carries the name of the inner record. The lambdas hold references, so the records
  // above must outlive this table.
  std::vector<Case> cases = {
      {[&](TProtocol* p) { return infos.Write(p); }, 1, kInfos + " write struct begin error: boom"},
      {[&](TProtocol* p) { return infos.Write(p); }, 2, kInfos + " write field begin error 0:success: boom"},
      {[&](TProtocol* p) { return infos.Write(p); }, 3, "error writing map begin: boom"},
      {[&](TProtocol* p) { return infos.Write(p); }, 4, kInfos + ". (0) field write error: boom"},
      {[&](TProtocol* p) { return infos.Write(p); }, 5,
       "*RPCService.FileInfo error writing struct: *RPCService.FileInfo write struct begin error: boom"},
      {[&](TProtocol* p) { return labels.Write(p); }, 3, "error writing list begin: boom"},
      {[&](TProtocol* p) { return labels.Write(p); }, 4,
       "*RPCService.FileLabel error writing struct: *RPCService.FileLabel write struct begin error: boom"},
      {[&](TProtocol* p) { return ids.Write(p); }, 4,
       "*RPCService.ThriftServiceGetFileOfLabelIdsResult. (0) field write error: boom"},
      {[&](TProtocol* p) { return ids.Write(p); }, 5, "error writing list end: boom"},
      {[&](TProtocol* p) { return ids.Write(p); }, 6,
       "*RPCService.ThriftServiceGetFileOfLabelIdsResult write field end error 0:success: boom"},
      {[&](TProtocol* p) { return version.Write(p); }, 3,
       "*RPCService.ThriftServiceGetServiceVersionResult.success (0) field write error: boom"},
      {[&](TProtocol* p) { return version.Write(p); }, 5, "write field stop error: boom"},
      {[&](TProtocol* p) { return conf.Write(p); }, 3,
       "*RPCService.AppConfig error writing struct: *RPCService.AppConfig write struct begin error: boom"},
  };
  for (const Case& c : cases) {
    // A new protocol restarts the count at 1, while the records are shared: infos is written five
    // times, so its produce callback must be repeatable.
    testutil::FailingProtocol p(c.step);
    TError e = c.write(&p);
    EXPECT_EQ(e.message(), c.error);
    EXPECT_EQ(e.kind(), ErrorKind::kTransport) << c.error;
  }
}

namespace {

// Input from a string; every write fails as a closed socket would.
class BrokenPipe : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // Counts attempts, not successes, so a test can tell how often the server tried to send.
  TError WriteAll(const uint8_t*, size_t) override {
    ++writes;
    return TError::Transport(kTransportNotOpen, "write: Broken pipe");
  }
  int writes = 0;
};

}  // namespace

TEST(RpcMethodRecordsTest, AReplyThatCannotBeSentClosesTheConnection) {
  testutil::RpcFakeHandler handler;
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  std::string call = WireBytes().Call("GetServiceVersion", 1).Stop().Framed();
  // Two calls are queued so that the counts show where serving ended: one write and one handler
  // call mean that the second was never handled.
  BrokenPipe stream(call + call);
  testing::internal::CaptureStderr();
  ServeConnection(&stream, processor.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error processing request: write: Broken pipe\n");
  EXPECT_EQ(stream.writes, 1);
  EXPECT_EQ(handler.calls.load(), 1);

  // A failed exception write is ignored: an unknown method keeps the connection.
  std::string unknown = WireBytes().Call("Nope", 1).Stop().Framed();
  BrokenPipe again(unknown + call);
  testing::internal::CaptureStderr();
  ServeConnection(&again, processor.get());
  // Ends the capture; its text is not checked here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(again.writes, 2);
  // The handler is shared with the first half: one call from there plus the one after Nope. Of the
  // two writes, the first is the exception and the second the reply.
  EXPECT_EQ(handler.calls.load(), 2);
}
