// Decoding of request bodies: keys in any case, the last duplicate winning,
// null, unknown and nested keys, the type rules, bodies that are not one
// object, messages that name kind and offset but never the body's bytes; the
// compact encoding in field order; degrees scaled for the login.
#include <gtest/gtest.h>

#include <string>

#include "restapi/JsonCodec.h"
#include "restapi/restapi.h"

namespace {

using restapi::FileUploadQueryRequest;

// Pairs the decoder's error with the record it worked on, so that one case can check both the
// outcome and what became of the fields.
struct Decoded {
  Error err;
  FileUploadQueryRequest rec;
};

Decoded Decode(const std::string& body) {
  Decoded d;
  // A value set beforehand tells a missing key from a null one: "{}" leaves "kept", while
  // {"Method":null} empties it. A decoder that reset the record first would fail here.
  d.rec.Method = "kept";
  d.err = d.rec.Decode(body);
  return d;
}

// Each body must decode without an error, and the four fields are compared each time, so a key
// that reached the wrong field shows up too. The two largest cases sit exactly on the ends of the
// signed 64-bit range, and white space around the object is accepted.
TEST(JsonDecodeTest, FillsFieldsByTheRules) {
  struct Case {
    const char* body;
    const char* svr;
    const char* auth;
    int64_t reset;
    const char* method;
  };
  const Case cases[] = {
      {"{}", "", "", 0, "kept"},
      {R"({"SvrUUID":"S","AuthCode":"A","FReset":1})", "S", "A", 1, "kept"},
      {R"({"svruuid":"s","AUTHCODE":"a","freset":-7})", "s", "a", -7, "kept"},
      // The last key that matches a field wins, whatever its case.
      {R"({"AuthCode":"1","authcode":"2","AuthCode":"3"})", "", "3", 0, "kept"},
      {R"({"AuthCode":"1","AUTHCODE":"2"})", "", "2", 0, "kept"},
      // null empties the field; a missing key leaves it.
      {R"({"AuthCode":"1","AuthCode":null,"Method":null})", "", "", 0, ""},
      // Unknown keys, with any value, are ignored; nested keys never match.
      {R"({"x":[1,{"AuthCode":"n"}],"y":{"FReset":3},"z":true,"AuthCode":"t"})", "", "t", 0, "kept"},
      {"  {\"FReset\" : 9223372036854775807 , \"SvrUUID\":\"\\u00e9\\n\"}\n", "\xc3\xa9\n",
       "", 9223372036854775807, "kept"},
      {R"({"FReset":-9223372036854775808})", "", "", INT64_MIN, "kept"},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.body);
    ASSERT_FALSE(d.err) << c.body << ": " << d.err.message();
    EXPECT_EQ(d.rec.SvrUUID, c.svr) << c.body;
    EXPECT_EQ(d.rec.AuthCode, c.auth) << c.body;
    EXPECT_EQ(d.rec.FReset, c.reset) << c.body;
    EXPECT_EQ(d.rec.Method, c.method) << c.body;
  }
}

// The offsets follow two rules. A value of the wrong type, or an integer beyond 64 bits, is
// reported just past the value, or just past the opening bracket of an array or object: in
// {"AuthCode":17} the number fills bytes 12 and 13, so the message says 14. Broken syntax is
// reported at the offending byte, counted from 0, or at the body's length when the input ends too
// soon: {"a":1,} fails at its brace, byte 7.
TEST(JsonDecodeTest, FailuresNameKindAndOffsetNeverTheBody) {
  const std::string secret = "C0FFEE00C0FFEE00C0FFEE00C0FFEE00";
  // The body is a std::string because many cases are put together from the secret at run time.
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {"", "JSON payload is empty"},
      {"[]", "json: the body is not a JSON object at byte 0"},
      {"\"" + secret + "\"", "json: the body is not a JSON object at byte 0"},
      {"null", "json: the body is not a JSON object at byte 0"},
      {"17", "json: the body is not a JSON object at byte 0"},
      {R"({"AuthCode":17})", "json: cannot decode a number into field \"AuthCode\" of type string at byte 14"},
      {R"({"FReset":"1"})", "json: cannot decode a string into field \"FReset\" of type integer at byte 13"},
      {R"({"FReset":1.0})", "json: cannot decode a fraction into field \"FReset\" of type integer at byte 13"},
      {R"({"FReset":1e2})", "json: cannot decode a fraction into field \"FReset\" of type integer at byte 13"},
      {R"({"FReset":true})", "json: cannot decode a boolean into field \"FReset\" of type integer at byte 14"},
      {R"({"AuthCode":false})", "json: cannot decode a boolean into field \"AuthCode\" of type string at byte 17"},
      {R"({"AuthCode":["x"]})", "json: cannot decode a array into field \"AuthCode\" of type string at byte 13"},
      {R"({"FReset":{"a":1}})", "json: cannot decode a object into field \"FReset\" of type integer at byte 11"},
      {R"({"FReset":9223372036854775808})",
       "json: number out of the 64-bit range for field \"FReset\" at byte 29"},
      {R"({"FReset":123456789012345678901234567890})",
       "json: number out of the 64-bit range for field \"FReset\" at byte 40"},
      {R"({"FReset":-9223372036854775809})",
       "json: number out of the 64-bit range for field \"FReset\" at byte 30"},
      {R"({"FReset":1e999})", "json: number out of range at byte 14"},
      {"{\"AuthCode\":\"" + secret + "\"", "json: unexpected end of input at byte 46"},
      {"{\"AuthCode\":\"" + secret, "json: invalid string at byte 45"},
      {"{\"AuthCode\":\"" + secret + "\"}x", "json: invalid literal at byte 47"},
      {"{}1", "json: data after the JSON value at byte 2"},
      {"{\"AuthCode\":" + secret + "}", "json: invalid literal at byte 12"},
      {"{\"AuthCode\":\"\xff" + secret + "\"}", "json: invalid UTF-8 in a string at byte 13"},
      {"{\"AuthCode\":\"a\x01" + secret + "\"}", "json: invalid string at byte 14"},
      {"{\"AuthCode\":-" + secret + "}", "json: invalid number at byte 13"},
      {"{" + secret + "}", "json: invalid literal at byte 1"},
      {"{\"a\":1,}", "json: syntax error at byte 7"},
  };
  // The whole message is compared, so a change of wording or of offset in the decoder has to be
  // repeated in the table.
  for (const Case& c : cases) {
    Decoded d = Decode(c.body);
    ASSERT_TRUE(d.err) << c.body;
    EXPECT_EQ(d.err.message(), c.message) << c.body;
    // Looks for the first six characters only, so a message that quoted just the beginning of the
    // secret would fail as well.
    EXPECT_EQ(d.err.message().find("C0FFEE"), std::string::npos) << c.body;
  }
}

TEST(JsonEncodeTest, CompactInFieldOrderWithInvalidUtf8Replaced) {
  restapi::LocalLoginResponse r;
  r.SvrVers = "1.0";
  // A lone 0xff is not valid UTF-8; the output holds the replacement character U+FFFD (EF BF BD)
  // in its place instead of the encoding failing.
  r.SvrUUID = "Z\xff";
  // The quotes and the control character must come out escaped, while "<", ">" and "/" stay as
  // they are.
  r.AuthCode = "<a href=\"/\">\x01";
  r.Result = 3;
  EXPECT_EQ(restapi::EncodeJson(r.ToJson()),
            "{\"SvrVers\":\"1.0\",\"SvrUUID\":\"Z\xef\xbf\xbd\",\"AuthCode\":\"<a href=\\\"/\\\">\\u0001\","
            "\"Validity\":\"\",\"Result\":3}");
  restapi::FileUploadResponse u;
  // Larger than 32 bits can hold, so an offset narrowed on the way to the output would show.
  u.FOffset = 9000000000;
  EXPECT_EQ(restapi::EncodeJson(u.ToJson()), R"({"FId":"","FMd5":"","FOffset":9000000000,"Result":0})");
}

// The text is read as degrees and scaled by 1,000,000. The double nearest to 1.005 gives slightly
// less than 1005000, hence 1004999, and the negative value mirrors it. The whole text must be one
// finite number, with no spaces and at most one sign. 9.2e12 scales to 9.2e18, which still fits in
// 64 bits; 9.3e12 would not and gives 0.
TEST(ScaledDegreesTest, TruncatesTowardZeroAndGivesZeroForTheRest) {
  struct Case {
    const char* text;
    int64_t want;
  };
  const Case cases[] = {
      {"1.005", 1004999},     {"31.2304", 31230400}, {"-1.005", -1004999}, {"+2", 2000000},
      {"121.4737", 121473700}, {"0", 0},             {"", 0},              {"abc", 0},
      {"1.5x", 0},            {" 1", 0},             {"1 ", 0},            {"nan", 0},
      {"inf", 0},             {"-Infinity", 0},      {"1e300", 0},         {"9.3e12", 0},
      {"9.2e12", 9200000000000000000}, {"1e999", 0}, {"--1", 0},           {"+-1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(restapi::ScaledDegrees(c.text), c.want) << c.text;
}

}  // namespace
