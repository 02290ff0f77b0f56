/*
 * Checks the QR encoder and its two drawings, SVG and half-block text. Each test encodes a text
 * into a QrMatrix and hands that matrix to a renderer. The result is then judged either by an
 * outside reader, zbarimg, or by turning the drawing back into a matrix or finding exact pieces of
 * the markup. Size limits of the encoder are tested apart from the drawings.
 */
#include "platform/qr/QrCode.h"

#include <gtest/gtest.h>

#include "support/QrPicture.h"
#include "support/TestUtil.h"

namespace qr = platform::qr;

namespace {

// The matrix read back from half-block lines (no colour).
qr::QrMatrix FromHalfBlocks(const std::string& text, int side) {
  qr::QrMatrix m;
  m.size = side;
  m.dark.assign(static_cast<size_t>(side) * side, 0);
  int line = 0;
  size_t i = 0;
  while (i < text.size()) {
    int col = 0;
    while (text[i] != '\n') {
      int top = 0, bottom = 0;
      // The block characters take three bytes each in UTF-8 and a space takes one, so i counts
      // bytes while col counts characters.
      if (text.compare(i, 3, "\u2580") == 0) top = 1, i += 3;
      else if (text.compare(i, 3, "\u2584") == 0) bottom = 1, i += 3;
      else if (text.compare(i, 3, "\u2588") == 0) top = bottom = 1, i += 3;
      else if (text[i] == ' ') i += 1;
      else ADD_FAILURE() << "unexpected byte at " << i;
      const int x = col - qr::kQuietZone, y = 2 * line - qr::kQuietZone;
      if (top) m.dark.at(static_cast<size_t>(y) * side + x) = 1;
      if (bottom) m.dark.at(static_cast<size_t>(y + 1) * side + x) = 1;
      ++col;
    }
    EXPECT_EQ(col, side + 2 * qr::kQuietZone);
    ++i;
    ++line;
  }
  // The +1 rounds up, because an odd number of rows leaves the last line half used: side 21 gives
  // 29 rows and 15 lines.
  EXPECT_EQ(line, (side + 2 * qr::kQuietZone + 1) / 2);
  return m;
}

}  // namespace

TEST(QrCodeTest, ZbarReadsBothPictures) {
  testutil::TempDir dir;
  // A pairing text's length and a long one, with the bytes such texts hold.
  for (const std::string& text : {std::string("192.168.1.20:1012|0f3c9a2e-5b7d-4e11-9c0a-7d2b6e8f1a34|a1b2c3d4e5"),
                                 std::string(600, 'Z') + "/+=?&%"}) {
    qr::QrMatrix m;
    ASSERT_TRUE(qr::Encode(text, &m).ok());
    testutil::WriteFile(dir / "code.svg", qr::RenderSvg(m));
    testutil::WriteFile(dir / "code.pgm", testutil::HalfBlocksToPgm(qr::RenderHalfBlocks(m, false)));
    for (const char* file : {"code.svg", "code.pgm"}) {
      testutil::RunResult r = testutil::Run({"zbarimg", "--raw", "-q", dir / file});
      EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
      // With --raw, zbarimg prints the bare text followed by one line end, hence the added "\n".
      EXPECT_EQ(r.out, text + "\n") << file;
    }
  }
}

TEST(QrCodeTest, EncodeSizesAndLimits) {
  // The cases sit on both sides of each limit: 0 and 1 byte, then 2331 and 2332.
  struct {
    size_t bytes;
    bool ok;
  } cases[] = {{0, false}, {1, true}, {67, true}, {2331, true}, {2332, false}};
  for (const auto& c : cases) {
    qr::QrMatrix m;
    Error err = qr::Encode(std::string(c.bytes, 'a'), &m);
    EXPECT_EQ(err.ok(), c.ok) << c.bytes << ": " << err.message();
    if (c.ok) {
      EXPECT_GE(m.size, 21);
      // QR codes start at 21 modules a side and grow in steps of 4, so 21, 25 and 29 pass and 23
      // does not.
      EXPECT_EQ((m.size - 21) % 4, 0);
      EXPECT_EQ(m.dark.size(), static_cast<size_t>(m.size) * m.size);
    } else {
      // A refused text must leave the caller's matrix empty, not half filled.
      EXPECT_EQ(m.size, 0);
    }
  }
  // Any bytes, NUL included.
  qr::QrMatrix m;
  // The length 4 is passed because a string built from the bare literal would end at the NUL.
  EXPECT_TRUE(qr::Encode(std::string("a\0b\xff", 4), &m).ok());
}

TEST(QrCodeTest, HalfBlocksHoldEveryModuleAndTheQuietZone) {
  qr::QrMatrix m;
  ASSERT_TRUE(qr::Encode("vlctl pairing text 0123456789", &m).ok());
  const std::string plain = qr::RenderHalfBlocks(m, false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  qr::QrMatrix back = FromHalfBlocks(plain, m.size);
  EXPECT_EQ(back.dark, m.dark);
  // The finder pattern's corner is dark; the quiet zone row above is blank.
  EXPECT_TRUE(m.Dark(0, 0));
  // Counting bytes works here because a blank row is made of one-byte spaces.
  EXPECT_EQ(plain.substr(0, m.size + 8), std::string(m.size + 8, ' '));

  // In colour each line is black on white, reset at its end.
  const std::string colour = qr::RenderHalfBlocks(m, true);
  size_t lines = 0;
  for (size_t at = 0; at < colour.size(); ++lines) {
    const size_t end = colour.find('\n', at);
    const std::string l = colour.substr(at, end - at);
    EXPECT_EQ(l.rfind("\x1b[38;5;16;48;5;231m", 0), 0u);
    EXPECT_EQ(l.substr(l.size() - 4), "\x1b[0m");
    at = end + 1;
  }
  // Same rounding up as in FromHalfBlocks: (21 + 9) / 2 = 15 lines.
  EXPECT_EQ(lines, static_cast<size_t>(m.size + 9) / 2);
}

TEST(QrCodeTest, SvgIsDrawnInPixels) {
  qr::QrMatrix m;
  ASSERT_TRUE(qr::Encode("x", &m).ok());
  for (int px : {1, 8, 10}) {
    // Sizes below 8 pixels a module are raised to 8, so 1 is drawn as 8 while 10 stays 10.
    const int want_px = px < 8 ? 8 : px;
    const std::string svg = qr::RenderSvg(m, px);
    const int side = (m.size + 8) * want_px;
    EXPECT_EQ(qr::SvgSidePx(m, px), side);
    EXPECT_NE(svg.find("width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) + "\""),
              std::string::npos);
    EXPECT_EQ(svg.find("viewBox"), std::string::npos);
    // The top-left finder pattern starts after the quiet zone and spans 7 modules.
    const std::string first = "M" + std::to_string(4 * want_px) + " " + std::to_string(4 * want_px) + "h" +
                              std::to_string(7 * want_px) + "v" + std::to_string(want_px);
    // At 10 pixels a module the piece looked for is "M40 40h70v10": 4 modules in, 7 wide, 1 high.
    EXPECT_NE(svg.find(first), std::string::npos) << px;
  }
}
