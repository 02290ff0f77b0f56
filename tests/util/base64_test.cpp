#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Decoding `text` by size check and in pieces of several sizes agrees with
// the whole decoding: the same data, or the same failure.
void ExpectPiecesAgree(const std::string& text) {
  std::string whole;
  const Error err = util::Base64Decode(text, &whole);
  uint64_t size = 7;
  const Error sizeErr = util::Base64DecodedSize(text, &size);
  EXPECT_EQ(sizeErr.message(), err.message()) << text;
  EXPECT_EQ(size, err ? 0u : whole.size()) << text;
  for (size_t piece : {3, 4, 7, 64, 1 << 16}) {
    std::string joined;
    size_t pieces = 0;
    const Error pieceErr = util::Base64DecodePieces(text, piece, [&](uint64_t offset, std::string_view data) {
      EXPECT_EQ(offset, joined.size());
      EXPECT_LE(data.size(), piece + 3);
      joined += data;
      ++pieces;
      return pieces == 1000000 ? Error("sink failed") : Error();
    });
    EXPECT_EQ(pieceErr.message(), err.message()) << text << " piece " << piece;
    if (!err) { EXPECT_EQ(joined, whole) << text << " piece " << piece; }
  }
  // A failing sink stops the decoding with its error.
  if (!err && !whole.empty()) {
    size_t calls = 0;
    const Error stop = util::Base64DecodePieces(text, 3, [&](uint64_t, std::string_view) {
      ++calls;
      return Error("disk full");
    });
    EXPECT_EQ(stop.message(), "disk full");
    EXPECT_EQ(calls, 1u);
  }
}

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
    ExpectPiecesAgree(c.text);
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
    ExpectPiecesAgree(c.text);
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
    if (len % 7 == 0) ExpectPiecesAgree(lines);
  }
}

}  // namespace
