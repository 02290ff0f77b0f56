// Long strings in request bodies (base64 chunks) are decoded as the parser
// would decode them, in any place of the body, and failures after them name
// the offsets of the body as sent.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "restapi/restapi.h"

namespace {

using restapi::FileUploadData;

// Moves every "at byte N" with N >= `from` on by `by`.
std::string Shifted(const std::string& message, size_t from, size_t by) {
  std::smatch m;
  if (!std::regex_search(message, m, std::regex("at byte (\\d+)$"))) return message;
  size_t n = std::stoul(m[1]);
  if (n >= from) n += by;
  return m.prefix().str() + "at byte " + std::to_string(n);
}

TEST(JsonLongStringsTest, DecodedInEveryPlaceAsTheParserWould) {
  const std::string big(100000, 'A');
  const std::string b64 = std::string(6000, 'Q') + "+/==";
  struct Case {
    std::string body;
    std::string data, md5, method;
  } cases[] = {
      {"{\"FData\":\"" + b64 + "\"}", b64, "", ""},
      {"{\"FData\":\"" + b64 + "\",\"FMd5\":\"m\",\"Method\":\"" + big + "\"}", b64, "m", big},
      // A long key, a long unknown value, long strings nested in arrays and objects.
      {"{\"" + big + "\":\"" + big + "\",\"x\":[\"" + big + "\",{\"FData\":\"" + big + "\"}],\"FMd5\":\"" + b64 +
           "\"}",
       "", b64, ""},
      {"{\"fdata\":\"" + big + "\",\"FDATA\":\"" + b64 + "\"}", b64, "", ""},
      // Escapes, control characters escaped, non-ASCII.
      {"{\"FData\":\"" + big + "\\\"\\n\\u00e9" + big + "\"}", big + "\"\n\xc3\xa9" + big, "", ""},
      {"{\"FData\":\"" + big + "\xc3\xa9\",\"FMd5\":\"" + big + "\x7f\"}", big + "\xc3\xa9", big + "\x7f", ""},
      // Every escape the parser knows, inside long strings.
      {"{\"FData\":\"" + big + "\\/\\b\\f\\r\\t\\\\\\u0000\\u00E9\\uFFFF\\ud83d\\uDE00\\u007f" + big + "\"}",
       big + std::string("/\b\f\r\t\\\0\xc3\xa9\xef\xbf\xbf\xf0\x9f\x98\x80\x7f", 17) + big, "", ""},
      // Just below and at the length where strings are moved aside.
      {"{\"FData\":\"" + std::string(4095, 'x') + "\",\"FMd5\":\"" + std::string(4096, 'y') + "\"}",
       std::string(4095, 'x'), std::string(4096, 'y'), ""},
  };
  for (const Case& c : cases) {
    FileUploadData rec;
    Error err = rec.Decode(c.body);
    ASSERT_FALSE(err) << err.message();
    // As the parser alone decodes it.
    const nlohmann::json j = nlohmann::json::parse(c.body);
    if (j.contains("FData") && j["FData"].is_string()) { EXPECT_EQ(rec.FData, j["FData"].get<std::string>()); }
    EXPECT_EQ(rec.FData, c.data);
    EXPECT_EQ(rec.FMd5, c.md5);
    EXPECT_EQ(rec.Method, c.method);
  }
}

TEST(JsonLongStringsTest, FailuresAfterALongStringNameOffsetsOfTheBodyAsSent) {
  std::string escapes;
  while (escapes.size() < 5000) escapes += "P\\n\\u00e9\xc3\xa9\\ud83d\\ude00\\\"\\\\";
  // Plain, or with escapes and UTF-8 that are unescaped apart from the parser.
  for (const std::string& padText : {std::string(5000, 'P'), escapes}) {
  const std::string pad = "\"Pad\":\"" + padText + "\",";
  // Each body fails the same way with the long string put after its "{".
  const std::string bodies[] = {
      R"({"FOffset":"1"})",
      R"({"FData":17})",
      R"({"FOffset":1.5})",
      R"({"FOffset":true})",
      R"({"FData":["x"]})",
      R"({"FOffset":9223372036854775808})",
      R"({"FOffset":1e999})",
      "{\"FData\":\"abc\"",
      "{\"FData\":\"abc",
      "{\"FData\":\"abc\"}x",
      "{\"FData\":abc}",
      "{\"FData\":\"\xff\"}",
      "{\"FData\":\"a\x01\"}",
      "{\"a\":1,}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\",\"FOffset\":\"1\"}",
      "{\"FData\":\"" + std::string(5000, 'Z'),
      // Long strings that the parser refuses, where it refuses them.
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\ud800x\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\udc00\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\ud800\\u0041\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\u12G4\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\q\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\xc3\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\xed\xa0\x80\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\n\"}",
      "{\"FData\":\"" + std::string(5000, 'Z') + "\\",
  };
  for (const std::string& body : bodies) {
    FileUploadData plain, padded;
    Error a = plain.Decode(body);
    Error b = padded.Decode("{" + pad + body.substr(1));
    ASSERT_TRUE(a) << body;
    ASSERT_TRUE(b) << body;
    EXPECT_EQ(b.message(), Shifted(a.message(), 1, pad.size())) << body;
  }
  }
  // A body that is no object says so at byte 0, long strings or not.
  FileUploadData rec;
  EXPECT_EQ(rec.Decode("[\"" + std::string(5000, 'P') + "\"]").message(),
            "json: the body is not a JSON object at byte 0");
  EXPECT_EQ(rec.Decode("\"" + std::string(5000, 'P') + "\"").message(),
            "json: the body is not a JSON object at byte 0");
}

}  // namespace
