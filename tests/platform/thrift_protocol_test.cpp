/*
 * Checks the framed transport and the binary protocol against exact bytes held in memory. Read
 * tests lay out a stream by hand and wrap it in a Reader, which takes the first frame at once, so
 * the protocol calls that follow start inside that frame. Write tests stack the same three layers
 * over an empty stream and compare the output as hex after Flush. A TError converts to true on
 * failure, so ASSERT_FALSE around a call means that the call succeeded. Refusals are largely
 * checked by their message text, so rewording an error breaks tests here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/thrift/TBinaryProtocol.h"
#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TFramedTransport.h"
#include "support/WireBytes.h"

using namespace platform::thrift;
using testutil::Hex;
using testutil::WireBytes;

namespace {

// A protocol reading from the given raw stream bytes.
struct Reader {
  explicit Reader(std::string raw, size_t max_frame = kDefaultMaxFrameSize)
      : stream(std::move(raw)), trans(&stream, max_frame), proto(&trans) {
    // The outcome is kept rather than asserted, because some tests want this first frame to be
    // refused or cut short.
    start = trans.StartMessage();
  }
  // Declaration order matters: members are built in this order, and each of the next two is given
  // the address of the one before it.
  TMemoryStream stream;
  TFramedTransport trans;
  TBinaryProtocol proto;
  TError start;  // the outcome of taking the first frame
};

}  // namespace

TEST(ThriftTransportTest, ReadsStayInsideTheCurrentFrame) {
  // Empty frames are passed over; an i32 split across two frames is not read.
  std::string raw = WireBytes().Framed() + WireBytes().Byte(0x00).Byte(0x00).Framed() +
                    WireBytes().Byte(0x01).Byte(0x02).Framed();
  // The stream holds frames of 0, 2 and 2 bytes. The empty one is passed during construction,
  // which leaves the two zero bytes as the current frame.
  Reader r(raw);
  ASSERT_FALSE(r.start);
  EXPECT_EQ(r.trans.RemainingBytes(), 2u);
  int32_t v = 0;
  // Four bytes are wanted and two are left. The failed read must not use up those two, since the
  // i16 read below still finds them.
  TError e = r.proto.ReadI32(&v);
  EXPECT_TRUE(e.IsEndOfFile()) << e.message();
  // Starting from 7 shows that the zero came from the frame and not from an untouched variable.
  int16_t h = 7;
  ASSERT_FALSE(r.proto.ReadI16(&h));
  EXPECT_EQ(h, 0);
  // The next frame is taken only where a message begins.
  EXPECT_TRUE(r.proto.ReadI16(&h).IsEndOfFile());
  ASSERT_FALSE(r.trans.StartMessage());
  ASSERT_FALSE(r.proto.ReadI16(&h));
  EXPECT_EQ(h, 0x0102);
  EXPECT_TRUE(r.trans.StartMessage().IsEndOfFile());

  // Declared lengths above the limit or negative are refused before reading.
  for (int32_t size : {17, -1}) {
    // The length is written by hand instead of through Framed(), so that it can be wrong. With a
    // limit of 16, 17 is one too many although all 17 bytes are there, and -1 must not be taken as
    // a huge unsigned size.
    Reader big(WireBytes().I32(size).Raw(std::string(17, 'x')).str(), 16);
    EXPECT_EQ(big.start.kind(), ErrorKind::kTransport);
    EXPECT_FALSE(big.start.IsEndOfFile());
    EXPECT_EQ(big.start.message(), "Incorrect frame size (" + std::to_string(size) + ")");
  }
  // The limit is inclusive: a frame of exactly 16 bytes is taken.
  Reader exact(WireBytes().I32(16).Raw(std::string(16, 'x')).str(), 16);
  EXPECT_FALSE(exact.start);
  EXPECT_EQ(exact.trans.RemainingBytes(), 16u);

  // A frame cut short is the end of input.
  Reader cut(WireBytes().I32(8).Raw("abc").str());
  // Eight bytes are declared and three arrive. Unlike a bad length, this counts as end of file.
  EXPECT_TRUE(cut.start.IsEndOfFile());
  EXPECT_EQ(cut.start.message(), "unexpected EOF");
}

TEST(ThriftTransportTest, FlushSendsOneFramePerMessage) {
  TMemoryStream stream("");
  TFramedTransport trans(&stream);
  TBinaryProtocol p(&trans);
  ASSERT_FALSE(p.WriteMessageBegin("Ping", T_REPLY, -2));
  ASSERT_FALSE(p.WriteFieldBegin("success", T_STRING, 0));
  ASSERT_FALSE(p.WriteString(""));
  // This i64 follows without a field header of its own: the writer emits what it is told and does
  // not check the shape of the struct.
  ASSERT_FALSE(p.WriteI64(-2));
  ASSERT_FALSE(p.WriteFieldStop());
  ASSERT_FALSE(p.Flush());
  // The second frame must hold only these four bytes, which shows that Flush empties the write
  // buffer.
  ASSERT_FALSE(p.WriteI32(7));
  ASSERT_FALSE(p.Flush());
  // The first length is 0x20, or 32: 16 for the message header (version and type, name length,
  // name, sequence id), 3 for the field header, 4 for the empty string's length, 8 for the i64 and
  // 1 for the stop byte.
  EXPECT_EQ(Hex(stream.output()),
            "00000020"
            "80010002" "00000004" "50696E67" "FFFFFFFE"
            "0B0000" "00000000" "FFFFFFFFFFFFFFFE" "00"
            "00000004" "00000007");
}

// Strings go out as valid UTF-8 (each maximal ill-formed subsequence as one
// U+FFFD, the count in bytes of what is sent) and are read as the bytes that
// came.
TEST(ThriftProtocolTest, StringsAreWrittenAsValidUtf8AndReadAsBytes) {
  TMemoryStream stream("");
  TFramedTransport trans(&stream);
  TBinaryProtocol p(&trans);
  ASSERT_FALSE(p.WriteString("caf\xC3\xA9"));
  // E9 A9 is one cut-off sequence and FF another, so four input bytes become 3 + 1 + 3 = 7, and
  // the length prefix must say 7. A prefix taken before the repair would say 4 and put the reader
  // out of step.
  ASSERT_FALSE(p.WriteString("\xE9\xA9x\xFF"));
  // Message names get the same repair: two bytes in, four bytes out.
  ASSERT_FALSE(p.WriteMessageBegin("a\x80", T_EXCEPTION, 1));
  ASSERT_FALSE(p.Flush());
  EXPECT_EQ(Hex(stream.output()), "00000024"
                                  "00000005" "636166C3A9"
                                  "00000007" "EFBFBD78EFBFBD"
                                  "80010003" "00000004" "61EFBFBD" "00000001");

  Reader r(WireBytes().Str("\xE9\xA9x\xFF").Framed());
  std::string got;
  ASSERT_FALSE(r.proto.ReadString(&got));
  EXPECT_EQ(got, "\xE9\xA9x\xFF");
}

TEST(ThriftProtocolTest, MessageHeadersStrictAndOldStyle) {
  struct Case {
    std::string bytes;
    std::string name;
    int type;
    int32_t seqid;
    std::string error;  // empty when the header reads
  };
  // The top bit of the first i32 tells the styles apart. When set, the word carries version and
  // type, and 0x8002 is refused as a version; when clear, the word is the length of an old-style
  // name. The last row keeps 14 of 16 bytes, so the name reads and the sequence id is cut in half.
  std::vector<Case> cases = {
      {WireBytes().Msg("Ping", 1, 7).str(), "Ping", 1, 7, ""},
      {WireBytes().Msg("Ping", 4, -9).str(), "Ping", 4, -9, ""},
      {WireBytes().OldMsg("Ping", 1, 7).str(), "Ping", 1, 7, ""},
      {WireBytes().I32(int32_t(0x80020001u)).Str("Ping").I32(1).str(), "", 0, 0,
       "Bad version in ReadMessageBegin"},
      // An old-style name longer than the frame.
      {WireBytes().I32(1000).Raw("Ping").str(), "", 0, 0, "Invalid data length"},
      {WireBytes().Msg("Ping", 1, 7).str().substr(0, 14), "", 0, 0, "EOF"},
  };
  for (const Case& c : cases) {
    Reader r(WireBytes().Raw(c.bytes).Framed());
    std::string name;
    int8_t type = 0;
    int32_t seqid = 0;
    TError e = r.proto.ReadMessageBegin(&name, &type, &seqid);
    if (c.error.empty()) {
      ASSERT_FALSE(e) << e.message();
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(seqid, c.seqid);
    } else {
      EXPECT_NE(e.message().find(c.error), std::string::npos) << Hex(c.bytes) << ": " << e.message();
    }
  }
}

TEST(ThriftProtocolTest, LengthsAndCountsAreCheckedAgainstTheFrame) {
  struct Case {
    const char* what;
    std::string bytes;  // frame content
    std::string error;  // empty when it reads
  };
  // A length is compared with what is left in the frame after the prefix itself: 3 passes with
  // three bytes left, 4 does not.
  std::vector<Case> cases = {
      {"string fills the frame", WireBytes().Str("abc").str(), ""},
      {"string one byte longer than the frame", WireBytes().I32(4).Raw("abc").str(), "Invalid data length"},
      {"negative string length", WireBytes().I32(-1).str(), "Invalid data length"},
      {"huge string length", WireBytes().I32(0x7fffffff).str(), "Invalid data length"},
  };
  for (const Case& c : cases) {
    Reader r(WireBytes().Raw(c.bytes).Framed());
    std::string s;
    TError e = r.proto.ReadString(&s);
    // A successful TError has an empty message, so one comparison covers both outcomes.
    EXPECT_EQ(e.message(), c.error) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(e.kind(), ErrorKind::kProtocol) << c.what;
    }
  }

  struct CountCase {
    const char* what;
    std::string bytes;
    bool ok;
  };
  // A count is accepted only if that many elements of the smallest possible size could still fit.
  // Two i32 need eight bytes, so seven are refused at the header, before any element is read or
  // room is made for it.
  std::vector<CountCase> lists = {
      {"empty list", WireBytes().Byte(T_I32).I32(0).str(), true},
      {"two i32 in eight bytes", WireBytes().Byte(T_I32).I32(2).I32(1).I32(2).str(), true},
      {"two i32 in seven bytes", WireBytes().Byte(T_I32).I32(2).I32(1).Raw("xyz").str(), false},
      {"negative count", WireBytes().Byte(T_I32).I32(-1).str(), false},
      {"a billion elements", WireBytes().Byte(T_BYTE).I32(1000000000).str(), false},
  };
  for (const CountCase& c : lists) {
    Reader r(WireBytes().Raw(c.bytes).Framed());
    int8_t et = 0;
    // The odd start value shows that a refused header sets the count to zero, so a caller that
    // loops over it does nothing.
    int32_t n = -5;
    TError e = r.proto.ReadListBegin(&et, &n);
    EXPECT_EQ(e.ok(), c.ok) << c.what << ": " << e.message();
    if (!c.ok) {
      EXPECT_EQ(e.message(), "Invalid data length") << c.what;
      EXPECT_EQ(n, 0) << c.what;
    }
  }
  // Read as i32 whatever the header names: the bound is four bytes an element.
  std::vector<CountCase> as_i32 = {
      {"three named i64 in twelve bytes", WireBytes().Byte(T_I64).I32(3).I32(1).I32(2).I32(3).str(), true},
      {"three named bytes in three bytes", WireBytes().Byte(T_BYTE).I32(3).Raw("abc").str(), false},
      {"negative count", WireBytes().Byte(T_I64).I32(-1).str(), false},
  };
  for (const CountCase& c : as_i32) {
    Reader r(WireBytes().Raw(c.bytes).Framed());
    int8_t et = 0;
    int32_t n = -5;
    // The first two rows tell the bounds apart. Three elements read as i32 need 12 bytes: by the
    // named i64 the first row would need 24 and fail, and by the named byte the second would need
    // 3 and pass.
    TError e = r.proto.ReadListBeginAs(T_I32, &et, &n);
    EXPECT_EQ(e.ok(), c.ok) << c.what << ": " << e.message();
    EXPECT_EQ(n, c.ok ? 3 : 0) << c.what;
  }
  // An entry is bounded by key and value together: 4 + 8 = 12 bytes here, while the cut row has
  // only 8.
  std::vector<CountCase> maps = {
      {"one i32->i64 entry", WireBytes().Byte(T_I32).Byte(T_I64).I32(1).I32(1).I64(2).str(), true},
      {"one i32->i64 entry cut", WireBytes().Byte(T_I32).Byte(T_I64).I32(1).I32(1).I32(2).str(), false},
      {"negative count", WireBytes().Byte(T_I32).Byte(T_STRUCT).I32(-7).str(), false},
  };
  for (const CountCase& c : maps) {
    Reader r(WireBytes().Raw(c.bytes).Framed());
    int8_t kt = 0, vt = 0;
    int32_t n = 0;
    TError e = r.proto.ReadMapBegin(&kt, &vt, &n);
    EXPECT_EQ(e.ok(), c.ok) << c.what << ": " << e.message();
  }
}

TEST(ThriftProtocolTest, SkipPassesOverEveryKnownTypeAndRefusesOthers) {
  // Each value is followed by a marker i32 that must read back after the skip.
  struct Case {
    int type;
    std::string value;
  };
  std::vector<Case> cases = {
      {T_BOOL, WireBytes().Byte(1).str()},
      {T_BYTE, WireBytes().Byte(0x80).str()},
      {T_I16, WireBytes().I16(-3).str()},
      {T_I32, WireBytes().I32(5).str()},
      {T_I64, WireBytes().I64(-1).str()},
      {T_DOUBLE, WireBytes().I64(0x3ff0000000000000LL).str()},
      {T_STRING, WireBytes().Str("abc").str()},
      {T_STRUCT, WireBytes().Field(T_STRING, 3).Str("x").Field(T_LIST, 9).Byte(T_I32).I32(1).I32(4).Stop().str()},
      {T_MAP, WireBytes().Byte(T_STRING).Byte(T_STRUCT).I32(1).Str("k").Field(T_I32, 1).I32(2).Stop().str()},
      {T_SET, WireBytes().Byte(T_I64).I32(2).I64(1).I64(2).str()},
      {T_LIST, WireBytes().Byte(T_LIST).I32(1).Byte(T_BOOL).I32(0).str()},
  };
  for (const Case& c : cases) {
    Reader r(WireBytes().Raw(c.value).I32(0x5EED).Framed());
    ASSERT_FALSE(r.proto.Skip(static_cast<int8_t>(c.type))) << "type " << c.type;
    int32_t marker = 0;
    ASSERT_FALSE(r.proto.ReadI32(&marker));
    EXPECT_EQ(marker, 0x5EED) << "type " << c.type;
  }
  for (int type : {0, 1, 5, 7, 9, 16, 17, 127, -1}) {
    // Eight bytes are on hand, so the failure comes from the type code and not from running out of
    // input.
    Reader r(WireBytes().I64(0).Framed());
    TError e = r.proto.Skip(static_cast<int8_t>(type));
    EXPECT_EQ(e.message(), "Unknown data type " + std::to_string(type));
    EXPECT_EQ(e.kind(), ErrorKind::kProtocol);
  }
  // An unknown type code inside a nested value fails the same way.
  Reader nested(WireBytes().Field(7, 1).I32(0).Stop().Framed());
  EXPECT_EQ(nested.proto.Skip(T_STRUCT).message(), "Unknown data type 7");
}

TEST(ThriftProtocolTest, SkipDescendsAtMostSixtyFourLevels) {
  // `levels` structs, each the field 1 of the one outside it.
  auto nested = [](int levels) {
    // Two levels give one field header and two stop bytes: the innermost struct is empty, and
    // every struct is closed.
    WireBytes b;
    for (int i = 1; i < levels; ++i) b.Field(T_STRUCT, 1);
    for (int i = 0; i < levels; ++i) b.Stop();
    return b.Framed();
  };
  Reader ok(nested(64));
  EXPECT_FALSE(ok.proto.Skip(T_STRUCT));
  Reader deep(nested(65));
  TError e = deep.proto.Skip(T_STRUCT);
  EXPECT_EQ(e.message(), "Depth limit exceeded");
  EXPECT_EQ(e.code(), kProtocolDepthLimit);
  // Lists count as levels too.
  WireBytes lists;
  // Sixty-four lists of one list each, then an empty innermost list, make 65 levels. The last has
  // no elements, so entering it is already too deep.
  for (int i = 1; i < 65; ++i) lists.Byte(T_LIST).I32(1);
  lists.Byte(T_I32).I32(0);
  Reader deep_lists(lists.Framed());
  EXPECT_EQ(deep_lists.proto.Skip(T_LIST).message(), "Depth limit exceeded");
}
