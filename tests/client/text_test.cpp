/*
 * Checks the text layer under the client's output: JSON strings and records, printable forms of
 * untrusted names, display widths, sizes, the choice of colour and tables. Names pass through
 * Printable before they are measured, and cutting and table layout count terminal cells, not
 * bytes. The tables mix ASCII, wide, combining and invalid characters, because byte count,
 * character count and width differ there.
 */
#include "Text.h"
#include "Terminal.h"

#include <gtest/gtest.h>

#include "thriftservice/RPCService/ttypes.h"

namespace vlctl {
namespace {

TEST(VlctlTextTest, JsonStrings) {
  struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1b[31m", "\"\\u001b[31m\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Escapes after long runs that need none, at every place in a word of eight.
      {"0123456789abcdef\"0123456\\89abcdef\x01", "\"0123456789abcdef\\\"0123456\\\\89abcdef\\u0001\""},
      {"/srv/photos/2021/12/IMG_0001.jpg", "\"/srv/photos/2021/12/IMG_0001.jpg\""},
      {"/srv/fotos/\xC3\xA4\xC3\xB6/ab\x1f", "\"/srv/fotos/\xC3\xA4\xC3\xB6/ab\\u001f\""},
      // Bytes that are not UTF-8 arrive as U+FFFD.
      {"caf\xE9.jpg", "\"caf\xEF\xBF\xBD.jpg\""},
      {"\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(&out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
  RPCService::Result_ r;
  r.Result_ = 100;
  r.ID = -1;
  r.Error = "x";
  std::string out;
  AppendJson(&out, r);
  EXPECT_EQ(out, "{\"Result\":100,\"Id\":-1,\"Error\":\"x\"}");
  RPCService::FileInfo f;
  // 5 * 2^32 is 21474836480, too large for 32 bits, so a size narrowed on its way to the text
  // would show up here.
  f.FileSize = int64_t{5} << 32;
  // AppendJson adds to the string it is given, so the earlier record has to go first.
  out.clear();
  AppendJson(&out, f);
  EXPECT_NE(out.find("\"FileSize\":21474836480"), std::string::npos);
}

TEST(VlctlTextTest, PrintableCellsAndWidths) {
  struct {
    std::string in;
    const char* printable;
    // Cells, not bytes: each of the four Chinese characters takes two, which gives 8, and a
    // combining accent takes none. Escapes count as the characters they are written with, so
    // "\x7f" adds four.
    size_t width;
  } cases[] = {
      {"a.jpg", "a.jpg", 5},
      {"new\nline.jpg", "new\\nline.jpg", 13},
      {"new\\nline.jpg", "new\\\\nline.jpg", 14},
      {"a\\b", "a\\\\b", 4},
      {"\U0001F680.jpg", "\U0001F680.jpg", 6},
      {"\u00e9t\u00e9", "\u00e9t\u00e9", 3},
      {"tab\there", "tab\\there", 9},
      {"esc\x1b[31m", "esc\\x1b[31m", 11},
      {"del\x7f", "del\\x7f", 7},
      {"c1\xC2\x9B", "c1\\u009b", 8},
      {"\xFF", "\xEF\xBF\xBD", 1},
      {"全部文件", "全部文件", 8},
      {"e\xCC\x81", "e\xCC\x81", 1},
  };
  for (const auto& c : cases) {
    const std::string p = Printable(c.in);
    EXPECT_EQ(p, c.printable);
    EXPECT_EQ(DisplayWidth(p), c.width) << p;
    // Bytes from 0x80 up pass, as they belong to UTF-8 sequences; control bytes and DEL must be
    // gone.
    for (unsigned char ch : p) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << p;
  }
  EXPECT_EQ(CutToWidth("IMG_0001.jpg", 12), "IMG_0001.jpg");
  // The ellipsis uses one of the six cells, which leaves five for the name.
  EXPECT_EQ(CutToWidth("IMG_0001.jpg", 6), "IMG_0\u2026");
  EXPECT_EQ(CutToWidth("全部文件", 5), "全部\u2026");
  // A wide character is not split: one takes two cells and the ellipsis one, and a second would
  // make five, so the result is 3 wide and not 4.
  EXPECT_EQ(DisplayWidth(CutToWidth("全部文件", 4)), 3u);
  struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {5LL << 30, "5.0 GiB"}};
  for (const auto& s : sizes) EXPECT_EQ(HumanSize(s.bytes), s.text);
}

// Colour only on a terminal, and never when NO_COLOR is set to anything.
TEST(VlctlTextTest, ColourFollowsTheTerminalAndNoColor) {
  struct {
    bool terminal;
    // The value is not read as a switch: "0" turns colour off just as "1" does.
    const char* noColor;
    bool colour;
  } cases[] = {
      {true, nullptr, true}, {true, "", true}, {true, "1", false}, {true, "0", false},
      {false, nullptr, false}, {false, "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourWanted(c.terminal, c.noColor), c.colour) << c.terminal << " " << (c.noColor ? c.noColor : "unset");
  }
}

TEST(VlctlTextTest, TablesFitTheWidth) {
  Table t;
  t.header = {"ID", "NAME", "PATH"};
  // Column indexes: PATH and NAME may be cut, ID may not.
  t.shrinkable = {2, 1};
  t.rows = {{"1", "a.jpg", "/srv/photos/2021/12/a.jpg"}, {"22", "全部文件.jpg", "/srv/photos/a-much-longer-folder-name/b.jpg"}};
  // Width 0 means no limit, and {0} lists the right-aligned columns, hence the space before the 1.
  const std::string wide = RenderTable(t, 0, {0});
  EXPECT_EQ(wide,
            "ID  NAME          PATH\n"
            " 1  a.jpg         /srv/photos/2021/12/a.jpg\n"
            "22  全部文件.jpg  /srv/photos/a-much-longer-folder-name/b.jpg\n");
  for (size_t width : {60u, 40u, 30u}) {
    const std::string fitted = RenderTable(t, width, {0});
    size_t at = 0;
    // Measures line by line; the table ends with a line break, so find has one to stop at for the
    // last row too.
    while (at < fitted.size()) {
      const size_t end = fitted.find('\n', at);
      EXPECT_LE(DisplayWidth(fitted.substr(at, end - at)), width) << fitted;
      at = end + 1;
    }
    EXPECT_NE(fitted.find("a.jpg"), std::string::npos) << fitted;
  }
  // Too narrow for the columns that may not shrink: nothing is lost but the cut columns.
  const std::string narrow = RenderTable(t, 5, {0});
  // The id survives whole even at 5 cells, since a cut id would name another file.
  EXPECT_NE(narrow.find("22"), std::string::npos);
}

}  // namespace
}  // namespace vlctl
