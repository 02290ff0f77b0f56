#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Utf8.h"
#include "support/WireBytes.h"

namespace {

std::string Repaired(const std::string& s) {
  std::string out;
  platform::AppendValidUtf8(&out, s);
  return out;
}

// Whether DecodeUtf8 walks all of `s`: the reference for validity.
bool DecodesWhole(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = platform::DecodeUtf8(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

// Each maximal ill-formed subsequence becomes one U+FFFD, as Python's decoder
// with errors="replace" does.
TEST(Utf8Test, MaximalSubpartsBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  std::vector<Case> cases = {
      {"", ""},
      {"caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg", "caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg"},
      {"caf\xE9.jpg", "caf" + R + ".jpg"},
      {"\xE9\xA9x.jpg", R + "x.jpg"},           // a cut-off three-byte sequence is one
      {"\xFF\xFE\xFD.jpg", R + R + R + ".jpg"},  // bytes that start nothing count alone
      {"\x80\xBF", R + R},                      // stray continuation bytes
      {"\xC0\xAF\xC1\xBF", R + R + R + R},      // overlong pairs: C0 and C1 start nothing
      {"\xE0\x80\xAF", R + R + R},              // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", R + R + R},              // a surrogate: ED needs 80..9F next
      {"\xF0\x8F\xBF\xBF", R + R + R + R},      // overlong: F0 needs 90..BF next
      {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF itself
      {"\xF5\x80", R + R},
      {"\xF0\x9F\x93", R},                      // cut off at the end
      {"\xF0\x9F\x93" "a", R + "a"},
      {"\xC3", R},
      {"abcdefgh\xE9ijklmnopqrstuvwxyz", "abcdefgh" + R + "ijklmnopqrstuvwxyz"},
      // Unicode's own example of the practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testutil::Hex(Repaired(c.in)), testutil::Hex(c.out)) << testutil::Hex(c.in);
    const size_t prefix = platform::ValidUtf8Prefix(c.in);
    EXPECT_EQ(prefix == c.in.size(), c.in == c.out) << testutil::Hex(c.in);
    EXPECT_EQ(c.in.substr(0, prefix), c.out.substr(0, prefix)) << testutil::Hex(c.in);
  }
}

// Every string of up to three bytes over the bytes where the ranges change,
// at every position of the eight-byte ASCII step: the fast check agrees with
// the decoder, and the repair is valid and keeps valid input whole.
TEST(Utf8Test, ValidityAgreesWithTheDecoderEverywhere) {
  const std::vector<unsigned char> bytes = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                            0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1,
                                            0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> tails = {""};
  for (int len = 1; len <= 3; ++len) {
    std::vector<std::string> longer;
    for (const std::string& t : tails) {
      if (t.size() != static_cast<size_t>(len - 1)) continue;
      for (unsigned char b : bytes) longer.push_back(t + static_cast<char>(b));
    }
    tails.insert(tails.end(), longer.begin(), longer.end());
  }
  int checked = 0;
  for (const std::string& t : tails) {
    for (size_t lead : {0, 5, 8, 13}) {
      const std::string s = std::string(lead, 'a') + t + "\xF0\x9F\x93\xB7";
      const bool valid = DecodesWhole(s);
      ASSERT_EQ(platform::ValidUtf8Prefix(s) == s.size(), valid) << testutil::Hex(s);
      const std::string r = Repaired(s);
      ASSERT_TRUE(DecodesWhole(r)) << testutil::Hex(s);
      if (valid) {
        ASSERT_EQ(r, s);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 60000);
}
