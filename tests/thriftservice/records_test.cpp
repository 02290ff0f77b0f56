/*
 * Pins the binary form of the RPC records and their behaviour on odd or broken input. Encode and
 * Decode run a record through the binary protocol over an in-memory framed stream, so tests can
 * compare exact bytes, read back what was written, or feed hand-built bytes. The failure cases
 * check the error text and kind, and also what the record holds or how many protocol calls were
 * made when the error came.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingProtocol.h"
#include "platform/thrift/TBinaryProtocol.h"
#include "support/WireBytes.h"
#include "thriftservice/RPCService/ttypes.h"

using namespace platform::thrift;
using testutil::Hex;
using testutil::WireBytes;

namespace {

// Returns the record's bytes without the frame. The framed transport collects what is written and
// sends it on Flush, so the output may be read only after that; substr(4) then drops the 4-byte
// length in front.
template <typename R>
std::string Encode(const R& r) {
  TMemoryStream stream("");
  TFramedTransport trans(&stream);
  TBinaryProtocol p(&trans);
  EXPECT_FALSE(r.Write(&p));
  EXPECT_FALSE(p.Flush());
  return stream.output().substr(4);
}

// Reads `bytes` (one frame) into a fresh record.
template <typename R>
TError Decode(const std::string& bytes, R* r) {
  TMemoryStream stream(WireBytes().Raw(bytes).Framed());
  TFramedTransport trans(&stream);
  TBinaryProtocol p(&trans);
  // Takes in the frame first; the record is then read from inside it, so a record without a stop
  // byte meets the end of the frame.
  EXPECT_FALSE(trans.StartMessage());
  return r->Read(&p);
}

}  // namespace

TEST(RpcRecordsTest, WritesEveryFieldInIdOrder) {
  RPCService::Result_ r;
  r.ID = 7;
  // Each field is a type byte, a two-byte id and the value: 08 0001 00000000 is the i32 field 1.
  // Fields left at their defaults are written too, the empty string as length 0, and 00 ends the
  // record.
  EXPECT_EQ(Hex(Encode(r)), "08000100000000" "08000200000007" "0B000300000000" "00");

  RPCService::FileInfo f;
  f.FileId = -2;
  f.FileSize = 5LL << 30;  // above 4 GiB
  f.FileName = "\xFF\xFE";  // not UTF-8: each byte goes out as U+FFFD
  std::string b = Encode(f);
  // 14 i32 fields of 7 bytes, the i64 of 11, 10 strings of 7 plus their bytes, the stop byte.
  EXPECT_EQ(b.size(), 14u * 7 + 11 + 10 * 7 + 6 + 1);
  EXPECT_EQ(Hex(b.substr(0, 7)), "080001FFFFFFFE");
  // Eight i32 fields of 7 bytes come before FileName, so it starts at 56. Its 13 bytes are 3 of
  // header, 4 of length and 6 of text, because each of the two bytes became a three-byte
  // character.
  EXPECT_EQ(Hex(b.substr(8 * 7, 13)), "0B000900000006EFBFBDEFBFBD");
  // Looks for the header of the i64 field 15. The length 3 is given because the header holds a
  // zero byte, which would end a plain C string.
  size_t size_at = b.find(std::string("\x0A\x00\x0F", 3));
  ASSERT_NE(size_at, std::string::npos);
  // 5 x 2^30 is 0x140000000, sent as eight bytes, high byte first.
  EXPECT_EQ(Hex(b.substr(size_at, 11)), "0A000F0000000140000000");
}

TEST(RpcRecordsTest, EveryRecordReadsBackWhatItWrote) {
  RPCService::FileLabel l;
  l.FileLabelId = 200000001;
  // The lowest i32, written as a subtraction because 2147483648 does not fit an int literal.
  // FileSize below does the same for i64.
  l.FFileLabel = -2147483647 - 1;
  l.LabelName = "Pixel (a1)";
  l.EndDate = "2018-04-30";
  l.FileCount = 3;
  RPCService::FileLabel l2;
  ASSERT_FALSE(Decode(Encode(l), &l2));
  EXPECT_EQ(l2.String(), l.String());
  EXPECT_EQ(l.String(),
            "FileLabel({FileLabelId:200000001 FFileLabel:-2147483648 LabelLevel:0 CreateMode:0 CreateTime: "
            "ModifyTime: LabelAttr:0 LabelType:0 SmallIcon: LargeIcon: LabelName:Pixel (a1) LabelDetail: "
            "LabelCount:0 FileCount:3 FirstFileId:0 BeginDate: EndDate:2018-04-30})");

  RPCService::FileInfo f;
  f.FileSize = -9223372036854775807LL - 1;
  f.FileDetail = "d";
  f.FileType = 2;
  RPCService::FileInfo f2;
  ASSERT_FALSE(Decode(Encode(f), &f2));
  EXPECT_EQ(f2.FileSize, f.FileSize);
  EXPECT_EQ(f2.String(), f.String());

  RPCService::Result_ r;
  r.Result_ = 100;
  r.Error = "x";
  RPCService::Result_ r2;
  ASSERT_FALSE(Decode(Encode(r), &r2));
  EXPECT_EQ(r2.String(), "Result_({Result_:100 ID:0 Error:x})");
  EXPECT_EQ(RPCService::String(static_cast<const RPCService::Result_*>(nullptr)), "<nil>");

  RPCService::ComputerInfo c{"ABC", -1, 2};
  RPCService::ComputerInfo c2;
  ASSERT_FALSE(Decode(Encode(c), &c2));
  EXPECT_EQ(c2.String(), "ComputerInfo({PCUUID:ABC Lat:-1 Long:2})");
}

TEST(RpcRecordsTest, ReadTakesDeclaredTypesSkipsOtherIdsAndReportsFailures) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: reads
    std::string thumb, upload;
  };
  // Field 0 appears when the next field header itself cannot be read, so no id is known yet; a
  // broken value names its own field, as in the case with field 2.
  const std::string kBadType = "*RPCService.AppConfig field 0 read error: ";
  // In the nested case each inner Stop ends a struct, not the record: the first closes the struct
  // under id 0, the second the empty struct in the list. In the i32 case the declared type wins
  // over the one on the wire: the 2 is taken as a string length and ok as its bytes.
  std::vector<Case> cases = {
      {"only the stop byte", WireBytes().Stop().str(), "", "", ""},
      {"any order, the later value wins",
       WireBytes().Field(T_STRING, 2).Str("u").Field(T_STRING, 1).Str("a").Field(T_STRING, 1).Str("b").Stop().str(),
       "", "b", "u"},
      {"unknown ids with nested values are skipped",
       WireBytes()
           .Field(T_STRUCT, 0).Field(T_MAP, 1).Byte(T_I32).Byte(T_STRING).I32(1).I32(1).Str("v").Stop()
           .Field(T_LIST, -1).Byte(T_STRUCT).I32(1).Stop()
           .Field(T_SET, 3).Byte(T_I64).I32(1).I64(9)
           .Field(T_STRING, 1).Str("t")
           .Stop().str(),
       "", "t", ""},
      {"a known id marked i32 is read as a string",
       WireBytes().Field(T_I32, 1).I32(2).Raw("ok").Stop().str(), "", "ok", ""},
      {"unknown type code under an unknown id", WireBytes().Field(5, 9).I32(0).Stop().str(),
       "Unknown data type 5", "", ""},
      {"value cut off: earlier fields keep their values",
       WireBytes().Field(T_STRING, 1).Str("kept").Field(T_STRING, 2).I32(50).Raw("short").str(),
       "error reading field 2: Invalid data length", "kept", ""},
      {"no stop byte", WireBytes().Field(T_STRING, 1).Str("a").str(), kBadType + "EOF", "a", ""},
  };
  for (const Case& c : cases) {
    RPCService::AppConfig conf;
    TError e = Decode(c.bytes, &conf);
    EXPECT_EQ(e.message(), c.error) << c.what;
    // Checked after failures too: reading fills the record as it goes, so fields read before the
    // error stay set.
    EXPECT_EQ(conf.ThumbRootPath, c.thumb) << c.what;
    EXPECT_EQ(conf.UploadPath, c.upload) << c.what;
  }
  // The prefix keeps the protocol's kind.
  RPCService::AppConfig conf;
  // A negative length is invalid data, not an early end.
  TError e = Decode(WireBytes().Field(T_STRING, 1).I32(-1).str(), &conf);
  EXPECT_EQ(e.kind(), ErrorKind::kProtocol);
  EXPECT_EQ(e.code(), kProtocolInvalidData);
  e = Decode(WireBytes().Field(T_STRING, 2).Str("x").str(), &conf);
  // Callers can still recognise the end of input although the message now has a prefix.
  EXPECT_TRUE(e.IsEndOfFile());
  EXPECT_EQ(e.message(), kBadType + "EOF");
}

TEST(RpcRecordsTest, WriteFailuresNameTheStepAndField) {
  struct Case {
    int step;
    std::string error;
  };
  // Each of the three fields takes three calls: begin, value, end. With struct begin as 1, they
  // fill steps 2 to 4, 5 to 7 and 8 to 10; 11 is the stop byte and 12 the struct end. Step 6 is
  // therefore the value of the second field.
  std::vector<Case> cases = {
      {1, "*RPCService.Result_ write struct begin error: boom"},
      {2, "*RPCService.Result_ write field begin error 1:Result: boom"},
      {3, "*RPCService.Result_.Result (1) field write error: boom"},
      {4, "*RPCService.Result_ write field end error 1:Result: boom"},
      {6, "*RPCService.Result_.Id (2) field write error: boom"},
      {8, "*RPCService.Result_ write field begin error 3:Error: boom"},
      {11, "write field stop error: boom"},
      {12, "write struct stop error: boom"},
  };
  for (const Case& c : cases) {
    testutil::FailingProtocol p(c.step);
    RPCService::Result_ r;
    TError e = r.Write(&p);
    EXPECT_EQ(e.message(), c.error);
    EXPECT_EQ(e.kind(), ErrorKind::kTransport);
    EXPECT_EQ(p.steps(), c.step) << "later steps must not run";
  }
  // Step 0 matches no call, so the whole write succeeds and gives the full count: 1 + 3 x 3 + 2 =
  // 12.
  testutil::FailingProtocol p(0);
  RPCService::Result_ r;
  EXPECT_FALSE(r.Write(&p));
  EXPECT_EQ(p.steps(), 12);
}
