#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(Base64Test, DecodesPaddedTextAndSkipsLineBreaks) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\r\nYmE=\n", "fooba"},
      {"\nZ\rm\n9\nv", "foo"},
      {"AP8=", std::string("\x00\xff", 2)},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zh==", "f"},  // non-zero bits after the last byte are let through
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    Error err = util::Base64Decode(c.text, &out);
    EXPECT_FALSE(err) << c.text << ": " << err.message();
    EXPECT_EQ(out, c.want) << c.text;
  }
}

TEST(Base64Test, RefusesBrokenTextNamingTheOffendingByte) {
  struct Case {
    std::string text;
    size_t at;
  } cases[] = {
      {"Zg", 0},          // unpadded last group
      {"Zm9", 0},         //
      {"Zm9vY", 4},       // one character too many
      {"Z===", 1},        // padding too early
      {"=Zm9", 0},        //
      {"Zg==Zm9v", 4},    // data after the padding
      {"Zg=A", 3},        // a character after "="
      {"Zm9v YmFy", 4},   // a blank is no line break
      {"Zm9v\tYmFy", 4},  //
      {"Zm-v", 2},        // the URL alphabet is not the standard one
      {"Zm9_", 3},        //
      {std::string("Zm\0v", 4), 2},
      {"Zg==\nA", 5},
      {"\xc3\xa9" "AAA", 0},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    Error err = util::Base64Decode(c.text, &out);
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err.message(), "illegal base64 data at input byte " + std::to_string(c.at)) << c.text;
    EXPECT_EQ(out, "") << c.text;
  }
}

TEST(Base64Test, RoundTripsEveryLengthAndByte) {
  std::mt19937 rng(7);
  for (size_t len = 0; len < 300; ++len) {
    std::string data(len, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    const std::string text = util::Base64Encode(data);
    ASSERT_EQ(text.size(), (len + 2) / 3 * 4);
    std::string back;
    ASSERT_FALSE(util::Base64Decode(text, &back)) << len;
    ASSERT_EQ(back, data) << len;
    // The same text broken into lines of 76 decodes the same.
    std::string lines;
    for (size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\r\n";
    ASSERT_FALSE(util::Base64Decode(lines, &back)) << len;
    ASSERT_EQ(back, data) << len;
  }
}

}  // namespace
