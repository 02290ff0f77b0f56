#include "platform/dl/Utf16Name.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16NameTest, EveryByteNameSurvivesTheRoundTrip) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"", u""},
      {"/srv/a b.jpg", u"/srv/a b.jpg"},
      {"caf\xc3\xa9\xe6\x97\xa5", u"caf\u00e9\u65e5"},
      {"\xf0\x9f\x93\xb7", u"\U0001F4F7"},                        // a surrogate pair
      {"a\xff\xfe", u"a\xdcff\xdcfe"},                            // stray bytes
      {"\xc3", u"\xdcc3"},                                        // cut sequence
      {"\xc0\xaf", u"\xdcc0\xdcaf"},                              // overlong '/'
      {"\xed\xb2\x80", u"\xdced\xdcb2\xdc80"},                    // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},          // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(platform::BytesToUtf16(c.bytes), c.wide);
    EXPECT_EQ(platform::Utf16ToBytes(c.wide), c.bytes);
  }
}

TEST(Utf16NameTest, LoneSurrogatesBecomeReplacementInText) {
  // A pair gives one character; a lone surrogate, escaped byte or not, gives U+FFFD.
  std::u16string wide = u"x\U0001F4F7";
  wide += char16_t(0xD800);
  wide += u"y";
  wide += char16_t(0xDCFF);
  EXPECT_EQ(platform::Utf16ToUtf8(wide), "x\xf0\x9f\x93\xb7\xef\xbf\xbdy\xef\xbf\xbd");
  // A lone high surrogate is not a name byte either.
  EXPECT_EQ(platform::Utf16ToBytes(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
