/*
 * Feeds hand-built request bytes through the generated processor and compares what comes back byte
 * for byte, with no socket and no real catalogue. The helpers at the top build calls and expected
 * answers; Serve runs one whole connection over an in-memory stream and gathers the reply bytes,
 * the text on stderr and the handler's call count. Many inputs end with a second GetServiceVersion
 * call as a probe: its answer shows that the connection was kept, its absence that it was closed.
 * The last test swaps in a handler that puts map entries one at a time, to pin how a streamed
 * reply is counted, replaced and dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/thrift/TBinaryProtocol.h"
#include "platform/thrift/TServer.h"
#include "platform/thrift/TStruct.h"
#include "support/RpcFakeHandler.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/thriftservice.h"

using namespace platform::thrift;
using testutil::Hex;
using testutil::WireBytes;

namespace {

// Holds only the message header, with no frame length yet: the caller adds the result fields, the
// closing stop byte and Framed().
WireBytes Reply(const std::string& name, int32_t seqid) { return WireBytes().Msg(name, T_REPLY, seqid); }

// An exception message of the given kind.
std::string Exception(const std::string& name, int32_t seqid, int kind, const std::string& text) {
  // Thrift's own exception record: the text is field 1 and the kind is field 2, and the message
  // carries the name and sequence id of the call it answers.
  return WireBytes()
      .Msg(name, T_EXCEPTION, seqid)
      .Field(T_STRING, 1).Str(text)
      .Field(T_I32, 2).I32(kind)
      .Stop()
      .Framed();
}

// The method takes no arguments, so its argument record is just the stop byte.
std::string VersionCall(int32_t seqid) { return WireBytes().Call("GetServiceVersion", seqid).Stop().Framed(); }
// Field 0 is where a Thrift result record carries the return value; the other expected replies
// follow the same layout.
std::string VersionReply(int32_t seqid) {
  return Reply("GetServiceVersion", seqid).Field(T_STRING, 0).Str("1.0.3.20180404").Stop().Framed();
}

// Bytes of a reply whose return value is a record with a code, an id and an error text.
std::string ResultReply(const std::string& name, int32_t seqid, int32_t code, int32_t id, const std::string& err) {
  // Two stop bytes are needed: the first ends the returned record, the second the result record
  // around it.
  return Reply(name, seqid)
      .Field(T_STRUCT, 0)
      .Field(T_I32, 1).I32(code).Field(T_I32, 2).I32(id).Field(T_STRING, 3).Str(err).Stop()
      .Stop()
      .Framed();
}

// What one connection left behind, copied out so that it outlives the stream and the handler.
struct Served {
  std::string out;
  std::string err;
  int calls;
};

// Runs one connection from first byte to close, with a fresh handler and processor, so no call
// count carries over between cases. ServeConnection returns once the input ends or the connection
// is closed, which is why the results can be read straight after it.
Served Serve(const std::string& input) {
  testutil::RpcFakeHandler handler;
  auto processor = RPCService::NewThriftServiceProcessor(handler);
  TMemoryStream stream(input);
  // Capturing starts just before serving and ends where the text is fetched below, so stderr holds
  // only what this connection printed.
  testing::internal::CaptureStderr();
  ServeConnection(&stream, processor.get());
  Served s{stream.output(), testing::internal::GetCapturedStderr(), handler.calls.load()};
  return s;
}

}  // namespace

TEST(RpcDispatchTest, RawFramesGetByteExactAnswers) {
  struct Case {
    const char* what;
    std::string input;
    // Everything the connection writes, over all calls in the input; empty when it closes without
    // an answer.
    std::string output;
  };
  // The expected bytes follow from the fake handler's echoes. SearchFiles answers two numbers for
  // its text arguments and then the ids it got: the ids 7, -8, 9 with no texts give 0, 0, 7, -8,
  // 9, a count of 5, while the text "abc" and the ids 7, -8 give 3, 0, 7, -8, a count of 4. A list
  // count is checked against the bytes left at four bytes an element, so a count of 3 needs 12
  // bytes and is refused when "abc" and a stop byte are all that follow.
  std::vector<Case> cases = {
      {"a reply, then the next call on the same connection", VersionCall(5) + VersionCall(6),
       VersionReply(5) + VersionReply(6)},
      {"negative sequence id", VersionCall(-123), VersionReply(-123)},
      {"old-style header", WireBytes().OldMsg("GetServiceVersion", T_CALL, 9).Stop().Framed(), VersionReply(9)},
      {"one-way message type still answered",
       WireBytes().Msg("GetServiceVersion", T_ONEWAY, 4).Stop().Framed(), VersionReply(4)},
      {"unknown method: kind 1, connection kept",
       WireBytes().Call("UpdateFileLabel", -7).Field(T_I32, 1).I32(3).Stop().Framed() + VersionCall(8),
       Exception("UpdateFileLabel", -7, 1, "Unknown function UpdateFileLabel") + VersionReply(8)},
      {"names differ in case: unknown", WireBytes().Call("getserviceversion", 1).Stop().Framed(),
       Exception("getserviceversion", 1, 1, "Unknown function getserviceversion")},
      {"handler error: kind 6, connection kept",
       WireBytes().Call("DeleteFileLabel", -3).Field(T_I32, 1).I32(-1).Stop().Framed() + VersionCall(4),
       Exception("DeleteFileLabel", -3, 6, "Internal error processing DeleteFileLabel: catalogue is not open") +
           VersionReply(4)},
      {"string longer than the frame: kind 7, connection closed",
       WireBytes().Call("StartBatchFileLoad", 2).Field(T_STRING, 1).I32(1000).Raw("abc").Framed() +
           VersionCall(3),
       Exception("StartBatchFileLoad", 2, 7, "error reading field 1: Invalid data length")},
      {"negative string length", WireBytes().Call("StartBatchFileLoad", 2).Field(T_STRING, 2).I32(-4).Framed(),
       Exception("StartBatchFileLoad", 2, 7, "error reading field 2: Invalid data length")},
      {"list count beyond the frame",
       WireBytes().Call("SearchFiles", 1).Field(T_LIST, 3).Byte(T_I32).I32(1000000000).Stop().Framed(),
       Exception("SearchFiles", 1, 7, "error reading list begin: Invalid data length")},
      {"list count that fits only as bytes is still refused",
       WireBytes().Call("SearchFiles", 1).Field(T_LIST, 3).Byte(T_BYTE).I32(3).Raw("abc").Stop().Framed(),
       Exception("SearchFiles", 1, 7, "error reading list begin: Invalid data length")},
      {"list header naming i64: counted in four-byte elements, read as i32",
       WireBytes().Call("SearchFiles", 1).Field(T_LIST, 3).Byte(T_I64).I32(3).I32(7).I32(-8).I32(9).Stop()
           .Framed(),
       Reply("SearchFiles", 1).Field(T_LIST, 0).Byte(T_I32).I32(5).I32(0).I32(0).I32(7).I32(-8).I32(9).Stop()
           .Framed()},
      {"bad value inside a record argument",
       WireBytes().Call("AddFileLabel", 1).Field(T_STRUCT, 1).Field(T_STRING, 5).I32(99).Stop().Stop().Framed(),
       Exception("AddFileLabel", 1, 7,
                 "*RPCService.FileLabel error reading struct: error reading field 5: Invalid data length")},
      {"absent record argument: kind 7, connection closed",
       WireBytes().Call("UpdateAppConfig", 11).Stop().Framed() + VersionCall(12),
       Exception("UpdateAppConfig", 11, 7,
                 "*RPCService.ThriftServiceUpdateAppConfigArgs missing required argument conf")},
      {"argument record without its stop byte",
       WireBytes().Call("DeleteFileLabel", 1).Field(T_I32, 1).I32(5).Framed(),
       Exception("DeleteFileLabel", 1, 7, "*RPCService.ThriftServiceDeleteFileLabelArgs field 0 read error: EOF")},
      {"broken header: nothing written, closed",
       WireBytes().I32(int32_t(0x80020001u)).Str("GetServiceVersion").I32(1).Stop().Framed() + VersionCall(2), ""},
      {"absent record result: only the stop byte",
       WireBytes().Call("GetFileInfoByFileId", 3).Field(T_I32, 1).I32(0).Stop().Framed(),
       Reply("GetFileInfoByFileId", 3).Stop().Framed()},
      {"empty map result", WireBytes().Call("GetFileDetails", 3).Stop().Framed(),
       Reply("GetFileDetails", 3).Field(T_MAP, 0).Byte(T_I32).Byte(T_STRUCT).I32(0).Stop().Framed()},
      {"empty list result", WireBytes().Call("GetFileOfLabelIds", 3).Stop().Framed(),
       Reply("GetFileOfLabelIds", 3).Field(T_LIST, 0).Byte(T_I32).I32(0).Stop().Framed()},
      {"list result", WireBytes().Call("GetFileOfLabelIds", 3).Field(T_I32, 1).I32(-5).Stop().Framed(),
       Reply("GetFileOfLabelIds", 3).Field(T_LIST, 0).Byte(T_I32).I32(2).I32(-5).I32(-4).Stop().Framed()},
      {"i32 result from a record argument",
       WireBytes().Call("SaveFileOfDetail", 1).Field(T_STRUCT, 1).Field(T_I32, 1).I32(2).Field(T_I32, 2).I32(3)
           .Stop().Stop().Framed(),
       Reply("SaveFileOfDetail", 1).Field(T_I32, 0).I32(2003).Stop().Framed()},
      {"map result with one record",
       WireBytes().Call("GetFileTypes", 1).Stop().Framed(),
       Reply("GetFileTypes", 1)
           .Field(T_MAP, 0).Byte(T_I32).Byte(T_STRUCT).I32(1).I32(2)
           .Field(T_I32, 1).I32(2).Field(T_I32, 2).I32(1).Field(T_I32, 3).I32(1).Field(T_I32, 4).I32(0)
           .Field(T_I32, 5).I32(1).Field(T_I32, 6).I32(0).Field(T_STRING, 7).Str("")
           .Field(T_STRING, 8).Str("JPEG").Field(T_STRING, 9).Str("jpg").Field(T_STRING, 10).Str("").Stop()
           .Stop()
           .Framed()},
      {"the later of two values, extra fields skipped, absent list",
       WireBytes().Call("StartBatchFileLoad", 1)
           .Field(T_STRING, 1).Str("a").Field(T_STRING, 9).Str("extra").Field(T_STRING, 1).Str("b")
           .Field(T_STRING, 2).Str("sub").Stop().Framed() +
           WireBytes().Call("SaveFileLabelRelates", 2).Field(T_I32, 1).I32(1).Stop().Framed() +
           WireBytes().Call("SaveFileLabelRelates", 3).Field(T_LIST, 3).Byte(T_I32).I32(0).Stop().Framed(),
       ResultReply("StartBatchFileLoad", 1, 0, 0, "b|sub") + ResultReply("SaveFileLabelRelates", 2, 0, 1, "none") +
           ResultReply("SaveFileLabelRelates", 3, 0, 0, "list")},
      {"a record argument's declared types win",
       WireBytes().Call("UpdateAppConfig", 1).Field(T_STRUCT, 1).Field(T_I32, 1).I32(1).Raw("t")
           .Field(T_STRING, 2).Str("u").Stop().Stop().Framed(),
       ResultReply("UpdateAppConfig", 1, 0, 0, "t|u")},
      {"argument ids are read as their declared types whatever the header says",
       WireBytes().Call("DeleteFileLabel", 1).Field(T_STRING, 1).I32(42).Stop().Framed() +
           WireBytes().Call("SearchFiles", 2)
               .Field(T_I32, 1).Str("abc").Field(T_STRUCT, 3).Byte(T_STRING).I32(2).I32(7).I32(-8).Stop().Framed() +
           WireBytes().Call("UpdateAppConfig", 3).Field(T_LIST, 1).Field(T_STRING, 2).Str("u").Stop().Stop()
               .Framed(),
       ResultReply("DeleteFileLabel", 1, 0, 42, "") +
           Reply("SearchFiles", 2).Field(T_LIST, 0).Byte(T_I32).I32(4).I32(3).I32(0).I32(7).I32(-8).Stop()
               .Framed() +
           ResultReply("UpdateAppConfig", 3, 0, 0, "|u")},
      {"leftover bytes of a frame are read as the next message",
       WireBytes().Call("GetServiceVersion", 1).Stop().Call("GetServiceVersion", 2).Stop().Framed(),
       VersionReply(1) + VersionReply(2)},
  };
  for (const Case& c : cases) {
    // Every case gets its own connection, so one that closes early cannot affect the next.
    Served s = Serve(c.input);
    // Compared as hex because the replies are binary: a mismatch then prints readably.
    EXPECT_EQ(Hex(s.out), Hex(c.output)) << c.what;
    // Refusals answered on the wire print nothing, and neither does the broken header that closes
    // the connection unanswered.
    EXPECT_EQ(s.err, "") << c.what;
  }
}

// Arguments are read in full before the handler is called, so a bad or absent one must leave the
// call count at 0 and close the connection.
TEST(RpcDispatchTest, RefusedArgumentsNeverReachTheHandler) {
  struct Case {
    std::string input;
    std::string text;
  };
  // Each text is a part of the expected exception message, not the whole of it. The first record
  // breaks off after a field header, with no value behind it. In the UpateFileLabel and
  // UpdateAppConfig cases a field does arrive, but under an id the method does not declare, so it
  // is skipped and the required argument still counts as absent.
  std::vector<Case> cases = {
      {WireBytes().Call("AddFileLabel", 1).Field(T_STRUCT, 1).Field(T_I32, 1).Framed(),
       "*RPCService.FileLabel error reading struct: "},
      {WireBytes().Call("UpateFileLabel", 1).Field(T_I32, 2).I32(3).Stop().Framed(),
       "missing required argument fileLabel"},
      {WireBytes().Call("SaveFileOfDetail", 1).Stop().Framed(), "missing required argument fileDetail"},
      {WireBytes().Call("UpdateAppConfig", 1).Field(T_STRING, 7).Str("conf").Stop().Framed(),
       "missing required argument conf"},
      {WireBytes().Call("SaveFileLabelRelates", 1).Field(T_LIST, 3).Byte(T_I32).I32(-1).Stop().Framed(),
       "error reading list begin: Invalid data length"},
  };
  for (const Case& c : cases) {
    // The probe call follows in the same input and would be answered if the connection stayed
    // open.
    Served s = Serve(c.input + VersionCall(2));
    EXPECT_NE(s.out.find(c.text), std::string::npos) << c.text << " in " << s.out;
    // "1.0.3" begins the version reply's text, so finding it would mean that the probe was served.
    EXPECT_EQ(s.out.find("1.0.3"), std::string::npos) << "connection must close after " << c.text;
    EXPECT_EQ(s.calls, 0) << c.text;
  }
}

TEST(RpcDispatchTest, FaultsAndTransportErrorsCloseOnlyWithALine) {
  // Id -2 makes the fake handler fault, unlike id -1 in the table above, which makes it return an
  // error. A returned error is answered with kind 6 and the connection goes on; a fault writes no
  // reply at all, and the probe stays unanswered too.
  Served s = Serve(WireBytes().Call("DeleteFileLabel", 1).Field(T_I32, 1).I32(-2).Stop().Framed() + VersionCall(2));
  EXPECT_EQ(s.out, "");
  // Finding the prefix at position 0 pins how the line starts and leaves the rest of the fault's
  // text open.
  EXPECT_EQ(s.err.rfind("panic in processor: handler fault: ", 0), 0u) << s.err;

  // str() gives the bare bytes without a frame around them, so this number is itself read as a
  // frame length. The input is far shorter than that; were the length accepted, the read would run
  // into the end of input and close quietly, so the line on stderr shows that the size itself was
  // refused.
  s = Serve(WireBytes().I32(16384001).str() + VersionCall(2));
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "error processing request: Incorrect frame size (16384001)\n");

  // The end of input closes quietly, also in the middle of a frame.
  s = Serve(VersionCall(1) + VersionCall(2).substr(0, 9));
  // The second call is cut to 9 bytes, the 4 of its length and 5 of its body, so only the first
  // call gets a reply.
  EXPECT_EQ(Hex(s.out), Hex(VersionReply(1)));
  EXPECT_EQ(s.err, "");
}

TEST(RpcDispatchTest, TableHoldsTheThirtyThreeMethodsFirstAndThisSystemsOwnAfterThem) {
  const auto& names = RPCService::ThriftServiceProcessor::MethodNames();
  // The 33 first, in their order; this system's own methods come after them.
  ASSERT_GT(names.size(), 33u);
  // Positions matter here, not just presence: a method inserted among the first 33 shifts the
  // names checked at 32 and 33 and fails the test.
  EXPECT_EQ(names.front(), "GetServiceVersion");
  EXPECT_EQ(names[32], "UpdateAppConfig");
  EXPECT_EQ(names[33], "GetImportOutcome");
  // The search starts at index 33, so the method may stand anywhere among the system's own but not
  // among the first 33.
  EXPECT_NE(std::find(names.begin() + 33, names.end(), "GetCatalogueState"), names.end());
  // Every name is served: a call with no arguments never gets kind 1.
  for (const std::string& n : names) {
    // Methods with a required record answer with kind 7 here, which is fine: the check is that the
    // name was found and that something was written.
    Served s = Serve(WireBytes().Call(n, 1).Stop().Framed());
    EXPECT_EQ(s.out.find("Unknown function"), std::string::npos) << n;
    EXPECT_FALSE(s.out.empty()) << n;
  }
}

namespace {

// A handler whose listing puts the given keys in turn, then fails with
// `error` when it is not empty.
struct StreamingHandler : testutil::RpcFakeHandler {
  // Put in this order, repeats and lower keys included.
  std::vector<int32_t> keys;
  std::string error;
  // What Put answered for each key, in the same order; its size also numbers the entries.
  std::vector<bool> accepted;
  Error GetFileInfos(TMapSink<RPCService::FileInfo>* ret) override {
    for (int32_t k : keys) {
      RPCService::FileInfo f = SampleFileInfo(k);
      // The number is taken before the answer is stored, so the first entry is "put 0". A refused
      // entry uses up a number too, which lets the test tell which of two entries with the same
      // key stayed.
      f.FileName = "put " + std::to_string(accepted.size());
      accepted.push_back(ret->Put(k, f));
    }
    return error.empty() ? Error() : Error(error);
  }
};

// A FileInfo as the record writer writes it.
std::string RecordBytes(const RPCService::FileInfo& f) {
  TMemoryStream stream("");
  TFramedTransport trans(&stream);
  TBinaryProtocol p(&trans);
  EXPECT_FALSE(WriteStruct(&p, TableOf(&f), &f));
  // The framed transport holds the bytes back until the flush; without it the stream would still
  // be empty.
  EXPECT_FALSE(p.Flush());
  // Cuts off the 4-byte frame length, leaving just the record, ready to be set into a larger
  // message.
  return stream.output().substr(4);
}

}  // namespace

// Entries go into the reply as they are put: a key equal to the last replaces
// its entry, a lower key is refused and leaves nothing, and the count is the
// entries that stayed. A handler error after some entries drops them all and
// is answered as any handler error, the connection kept.
TEST(RpcDispatchTest, StreamedMapRepliesHoldWhatStayedPutOrOnlyTheError) {
  const std::string call = WireBytes().Call("GetFileInfos", 4).Stop().Framed();
  StreamingHandler h;
  h.keys = {-3, 7, 7, 5, 9};
  auto processor = RPCService::NewThriftServiceProcessor(h);
  TMemoryStream stream(call);
  ServeConnection(&stream, processor.get());
  // Key 5 comes after 7 and is refused; the repeated 7 is accepted as a replacement. The processor
  // works on h itself, so its record can be read here.
  EXPECT_EQ(h.accepted, (std::vector<bool>{true, true, true, false, true}));
  // One expected map entry: the key, then the record as numbered by the put that should have
  // survived.
  auto entry = [](int32_t k, int put) {
    RPCService::FileInfo f = testutil::RpcFakeHandler::SampleFileInfo(k);
    f.FileName = "put " + std::to_string(put);
    return WireBytes().I32(k).Raw(RecordBytes(f)).str();
  };
  // Five puts leave three entries: -3 from put 0, 7 from put 2, which replaced put 1, and 9 from
  // put 4. The count stands before the entries on the wire, so it has to be right although it is
  // known only after the last put.
  EXPECT_EQ(Hex(stream.output()), Hex(Reply("GetFileInfos", 4)
                                          .Field(T_MAP, 0).Byte(T_I32).Byte(T_STRUCT).I32(3)
                                          .Raw(entry(-3, 0) + entry(7, 2) + entry(9, 4))
                                          .Stop()
                                          .Framed()));

  StreamingHandler failing;
  // The repeated 2 means that the error arrives after a replacement as well as after plain
  // entries.
  failing.keys = {1, 2, 2};
  failing.error = "disk gone";
  processor = RPCService::NewThriftServiceProcessor(failing);
  TMemoryStream again(call + VersionCall(5));
  ServeConnection(&again, processor.get());
  // No byte of the three puts may show before the exception, and the call after it must still be
  // answered.
  EXPECT_EQ(Hex(again.output()),
            Hex(Exception("GetFileInfos", 4, 6, "Internal error processing GetFileInfos: disk gone") +
                VersionReply(5)));
}
