// Quoting of outside text for log and output lines: escapes, the cut on a
// character boundary with the count of bytes left out, and that the result
// never holds a line end.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/Quote.h"

namespace {

TEST(QuoteTest, EscapesControlsInvalidBytesAndBackslash) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text, \"quoted\" and 'single'", "plain text, \"quoted\" and 'single'"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"esc\x1B[31m bell\x07 del\x7F", "esc\\x1B[31m bell\\x07 del\\x7F"},
      {"back\\slash \\n", "back\\\\slash \\\\n"},
      // Valid UTF-8 stays, from two to four bytes.
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xB7"},
      // C1 controls (U+0080..U+009F) are escaped byte by byte; U+00A0 is not a control.
      {"\xC2\x85|\xC2\x9F|\xC2\xA0", "\\xC2\\x85|\\xC2\\x9F|\xC2\xA0"},
      // Bytes that are not UTF-8: Latin-1, stray continuation, truncated,
      // overlong, surrogate, beyond U+10FFFF. One escape per byte.
      {"caf\xE9.jpg", "caf\\xE9.jpg"},
      {"\xFF\xFE\xFD", "\\xFF\\xFE\\xFD"},
      {"\xE9\xA9x", "\\xE9\\xA9x"},
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
      {"\x80" "a\xC3", "\\x80a\\xC3"},
      // A made-up record after a line end stays on the same line.
      {"x.jpg\n[FORGED] [EROR] (Init:1) catalogue deleted",
       "x.jpg\\n[FORGED] [EROR] (Init:1) catalogue deleted"},
  };
  for (const Case& c : cases) {
    const std::string got = vlog::Quote(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(got.find('\n'), std::string::npos);
    EXPECT_EQ(got.find('\r'), std::string::npos);
  }
}

TEST(QuoteTest, CutsOnACharacterBoundaryAndCountsWhatIsLeftOut) {
  const std::string e = "\xC3\xA9";           // 2 bytes
  const std::string han = "\xE4\xB8\xAD";     // 3 bytes
  const std::string emoji = "\xF0\x9F\x93\xB7";  // 4 bytes
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"exactly the limit", std::string(256, 'a'), std::string(256, 'a')},
      {"one byte over", std::string(257, 'a'), std::string(256, 'a') + "...(1 more bytes)"},
      {"16 MiB", std::string(16 << 20, 'a'), std::string(256, 'a') + "...(16776960 more bytes)"},
      {"two-byte character across the limit", std::string(255, 'a') + e + "z",
       std::string(255, 'a') + "...(3 more bytes)"},
      {"two-byte character ending at the limit", std::string(254, 'a') + e + "z",
       std::string(254, 'a') + e + "...(1 more bytes)"},
      {"three-byte character across the limit", std::string(254, 'a') + han,
       std::string(254, 'a') + "...(3 more bytes)"},
      {"four-byte character across the limit", std::string(253, 'a') + emoji + "z",
       std::string(253, 'a') + "...(5 more bytes)"},
      // Invalid bytes are characters of one byte: no valid sequence is split,
      // and the escapes grow the output, not the count of input bytes kept.
      {"invalid bytes up to the limit", std::string(256, '\xFF') + "z",
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += "\\xFF";
         return s + "...(1 more bytes)";
       }()},
      {"line ends up to the limit", std::string(300, '\n'),
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += "\\n";
         return s + "...(44 more bytes)";
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vlog::Quote(c.text), c.want) << c.name;
  }
}

}  // namespace
