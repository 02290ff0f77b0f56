// Folding and matching of the search by words: a table of texts and their
// folded forms (case, Latin-1 and Latin Extended-A accents, full-width
// forms, combining accents, controls and bytes that are no UTF-8), the words
// of a search text with its bounds, and a table of names, titles and notes
// against searches, hostile and broken names included.
#include "util/wordfold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WordFoldTest, FoldsCaseAccentsAndWidths) {
  struct Case {
    std::string text, folded;
  };
  const std::vector<Case> cases = {
      {"IMG_0001.JPG", "img_0001.jpg"},
      {"Été à Paris", "ete a paris"},
      {"ÀÁÂÃÄÅ àáâãäå", "aaaaaa aaaaaa"},
      {"Ça Ñ Ø ø Ý ÿ", "ca n o o y y"},
      {"Æsop œuvre Œil Straße Þing", "aesop oeuvre oeil strasse thing"},
      {"3×4÷2", "3×4÷2"},  // the signs of Latin-1 stay
      {"Łódź Kraków Žižkov Ĳssel ſ", "lodz krakow zizkov ijssel s"},
      {"ĀăĄćĉċčďđēĕėęěĝğġģĥħĩīĭįİı", "aaaccccddeeeeegggghhiiiiii"},
      {"Şişli Ţară Ŵŷ Ÿ", "sisli tara wy y"},
      {"ＦＵＬＬ　ｗｉｄｔｈ１２３", "full width123"},
      {"e\xCC\x81te\xCC\x81", "ete"},  // decomposed accents (U+0301) are dropped
      {"ΑΘΗΝΑ Москва", "αθηνα москва"},
      {"tab\there\nline\x7F", "tab here line "},
      {"no\xC2\xA0" "break", "no break"},
      {"caf\xE9.jpg", "caf .jpg"},             // a Latin-1 byte: no UTF-8
      {"\xFF\xFE" "ab\xC3", "  ab "},         // stray bytes and a cut-off sequence
      {"\xED\xA0\x80x", "   x"},              // a surrogate's three bytes, each invalid
      {"日本語 写真", "日本語 写真"},          // other scripts stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(util::Folded(c.text), c.folded) << c.text;
}

TEST(WordFoldTest, FoldingStopsAtItsBoundOnACodePoint) {
  std::string out;
  util::AppendFolded(&out, "ÉtéÆ", 4);  // "ete" then "ae" would pass 4
  EXPECT_EQ(out, "ete");
  out.clear();
  util::AppendFolded(&out, "日本", 4);  // one 3-byte code point fits, the second does not
  EXPECT_EQ(out, "日");
}

TEST(WordFoldTest, SearchWordsAreFoldedCutAtBlanksAndBounded) {
  std::string refused;
  EXPECT_EQ(util::SearchWords("  Été   PARIS été\t", &refused), (std::vector<std::string>{"ete", "paris"}));
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(util::SearchWords(" \t ", &refused).empty());
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(util::SearchWords("caf\xE9" "s", &refused), (std::vector<std::string>{"caf", "s"}));

  std::string many;
  for (int i = 0; i < 17; ++i) many += "w" + std::to_string(i) + " ";
  EXPECT_TRUE(util::SearchWords(many, &refused).empty());
  EXPECT_EQ(refused, "the search text has more than 16 words");
  EXPECT_TRUE(util::SearchWords(std::string(1025, 'a'), &refused).empty());
  EXPECT_EQ(refused, "the search text is longer than 1024 bytes");
  EXPECT_EQ(util::SearchWords(std::string(1024, 'a'), &refused).size(), 1u);
  EXPECT_TRUE(refused.empty());
}

TEST(WordFoldTest, AFileMatchesWhenEachWordIsInOneOfItsTexts) {
  struct Case {
    std::string name, title, note, search;
    bool match;
  };
  const std::vector<Case> cases = {
      {"IMG_0001.JPG", "", "", "img", true},
      {"IMG_0001.JPG", "", "", "0001 jpg", true},
      {"IMG_0001.JPG", "", "", "mg_00", true},  // anywhere in a text
      {"IMG_0001.JPG", "", "", "img png", false},  // every word, not one
      {"IMG_0001.JPG", "Été à Paris", "", "PARIS img", true},  // words from two texts
      {"a.jpg", "Été", "", "ete", true},
      {"a.jpg", "ete", "", "ÉTÉ", true},
      {"a.jpg", "", "Kraków trip", "krakow", true},
      {"a.jpg", "", "ＰＡＲＩＳ", "paris", true},
      {"ab.jpg", "cd", "", "jpgcd", false},  // no word across two texts
      {"ab.jpg", "cd", "", "jpg\ncd", true},  // the break is a blank: two words
      {"<script>alert(1)</script>.jpg", "", "", "<script>", true},
      {"<script>alert(1)</script>.jpg", "", "", "alert(1)", true},
      {"x\" onerror=\"y.jpg", "", "", "onerror=\"y", true},
      {"caf\xE9.jpg", "", "", "caf", true},   // the valid part of a broken name
      {"caf\xE9.jpg", "", "", "café", false},  // the broken byte is no "é"
      {"caf\xE9.jpg", "", "", "caf\xE9", true},  // the same bytes asked: the valid "caf"
      {"\xFF\xFE\xFD", "", "", "a", false},
      {"photo.jpg", "", "", "", true},  // no words: every file
  };
  for (const Case& c : cases) {
    std::string refused;
    const std::vector<std::string> words = util::SearchWords(c.search, &refused);
    ASSERT_TRUE(refused.empty()) << c.search;
    const std::string folded = util::Folded(c.name) + "\n" + util::Folded(c.title) + "\n\n" + util::Folded(c.note);
    EXPECT_EQ(util::HasEveryWord(folded, words), c.match) << c.name << " / " << c.title << " / " << c.note
                                                          << " ? " << c.search;
  }
}

}  // namespace
