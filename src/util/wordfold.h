// Words as the search by words compares them: a text folded so that case and
// accents do not count, and the rule of a match.
//
// Folding, code point by code point of the text's valid UTF-8:
//  - A-Z become a-z;
//  - the letters of Latin-1 (U+00C0-U+00FF) and of Latin Extended-A
//    (U+0100-U+017F) lose their accents and their case: "É" and "ě" are "e",
//    "Ł" is "l", "Æ" "ae", "Œ" "oe", "ß" "ss", "Þ" "th", "Ĳ" "ij"; the
//    multiplication and division signs stay;
//  - full-width forms of ASCII (U+FF01-U+FF5E) become ASCII, then fold;
//  - combining accents (U+0300-U+036F) are dropped, so a decomposed "é"
//    folds like the composed one;
//  - Greek and Cyrillic capitals become small letters (the basic alphabets,
//    without their accented forms);
//  - control characters, the no-break and the ideographic space become a
//    blank, as does every byte that is no part of valid UTF-8 (a name may be
//    any bytes): such a byte never matches, and the valid text around it does;
//  - every other code point stays as it is.
// A folded text is valid UTF-8 and holds no control character.
//
// A search text is folded and cut at blanks into words. A file matches when
// each word appears, anywhere, in one of its folded texts (name, title,
// sketch or note): a word does not span two of them.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Bounds of a search text.
inline constexpr size_t kMaxSearchBytes = 1024;
inline constexpr size_t kMaxSearchWords = 16;

// Appends the folded form of `text` to `out`, stopping before the code point
// whose folded form would take `out` past `most` bytes.
void AppendFolded(std::string* out, std::string_view text, size_t most);

// The folded form of `text`, whole.
std::string Folded(std::string_view text);

// The words of a search text: folded, cut at blanks, each once, in the order
// given. An empty list for a text of blanks only. Refused (a sentence for
// people in `refused`, no words) above kMaxSearchBytes bytes or
// kMaxSearchWords words.
std::vector<std::string> SearchWords(std::string_view text, std::string* refused);

// Whether each of `words` appears in `folded`, a file's folded texts joined
// by blanks' stand-in '\n' (which no folded text and no word holds).
bool HasEveryWord(std::string_view folded, const std::vector<std::string>& words);

}  // namespace util
