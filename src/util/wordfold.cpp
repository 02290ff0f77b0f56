/*
 * Folds texts for the word search and matches folded words against them. AppendFolded walks the
 * bytes, handles ASCII itself and hands each decoded code point beyond it to FoldPoint, which
 * answers through the two tables or by arithmetic. Folded runs it without a limit, and SearchWords
 * cuts that result into words. HasEveryWord compares bytes only, so both its arguments must have
 * been folded the same way.
 */
#include "util/wordfold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/Utf8.h"

namespace util {

namespace {

// U+00C0-U+00FF folded; nullptr: the code point stays (the two signs).
constexpr const char* kLatin1[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // C0-CF
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "ss",  // D0-DF
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0-EF
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y",   // F0-FF
};

// U+0100-U+017F folded.
constexpr const char* kLatinExtendedA[128] = {
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",     // 0100
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",     // 0110
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",     // 0120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",   // 0130
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",     // 0140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",   // 0150
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",     // 0160
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",     // 0170
};

// The folded code point of `cp` when it is one code point (0: dropped), or
// its folded text in *text.
uint32_t FoldPoint(uint32_t cp, const char** text) {
  *text = nullptr;
  if (cp < 0x80) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp < 0x20 || cp == 0x7F) return ' ';
    return cp;
  }
  if (cp < 0xA0) return ' ';  // C1 controls
  if (cp == 0xA0) return ' ';
  if (cp >= 0xC0 && cp <= 0xFF) {
    *text = kLatin1[cp - 0xC0];
    // Counts only where the table holds nullptr, as for U+00D7; otherwise the caller takes *text
    // and ignores this value.
    return cp;
  }
  if (cp >= 0x100 && cp <= 0x17F) {
    *text = kLatinExtendedA[cp - 0x100];
    return cp;
  }
  // Zero cannot be mistaken for a folded U+0000, which has already become a blank above.
  if (cp >= 0x300 && cp <= 0x36F) return 0;
  // Small letters lie 32 above: U+0391 becomes U+03B1. U+03A2 is unassigned and stays.
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;  // Greek capitals
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                 // Cyrillic capitals
  // These lie 80 below their small letters, not 32: U+0401 becomes U+0451.
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;                 // Cyrillic capitals with marks
  if (cp == 0x3000) return ' ';
  if (cp >= 0xFF01 && cp <= 0xFF5E) {
    // U+FF21 less 0xFEE0 is 0x41, "A", which then becomes "a".
    const uint32_t ascii = cp - 0xFEE0;
    return ascii >= 'A' && ascii <= 'Z' ? ascii + 32 : ascii;
  }
  return cp;
}

}  // namespace

void AppendFolded(std::string* out, std::string_view text, size_t most) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // The common case, byte by byte.
      if (out->size() >= most) return;
      char f = static_cast<char>(c);
      if (c >= 'A' && c <= 'Z') {
        f = static_cast<char>(c + 32);
      } else if (c < 0x20 || c == 0x7F) {
        f = ' ';
      }
      out->push_back(f);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = platform::DecodeUtf8(text, i, &cp);
    // Only one byte is skipped, so decoding resumes at the very next one and valid text after a
    // stray byte is kept.
    if (n == 0) {
      if (out->size() >= most) return;
      out->push_back(' ');  // an invalid byte: no part of any word
      ++i;
      continue;
    }
    i += n;
    const char* folded = nullptr;
    const uint32_t f = FoldPoint(cp, &folded);
    if (folded != nullptr) {
      const size_t len = std::strlen(folded);
      // A folded form goes in whole or not at all: with 9 bytes in `out` and `most` at 10, "ß"
      // would need two, so the text ends at 9.
      if (out->size() + len > most) return;
      out->append(folded, len);
    } else if (f != 0) {
      std::string one;
      platform::AppendUtf8(&one, f);
      if (out->size() + one.size() > most) return;
      out->append(one);
    }
  }
}

std::string Folded(std::string_view text) {
  std::string out;
  // Folding does not lengthen a text: "ß" takes two bytes and gives two, a full-width letter
  // shrinks from three to one.
  out.reserve(text.size());
  AppendFolded(&out, text, static_cast<size_t>(-1));
  return out;
}

std::vector<std::string> SearchWords(std::string_view text, std::string* refused) {
  refused->clear();
  std::vector<std::string> words;
  // Measured on the raw text, before any work is spent on folding it.
  if (text.size() > kMaxSearchBytes) {
    *refused = "the search text is longer than " + std::to_string(kMaxSearchBytes) + " bytes";
    return words;
  }
  const std::string folded = Folded(text);
  size_t at = 0;
  while (at < folded.size()) {
    const size_t blank = folded.find(' ', at);
    const size_t end = blank == std::string::npos ? folded.size() : blank;
    // Leading, trailing and repeated blanks give empty stretches, skipped here. An empty word
    // would match every file.
    if (end > at) {
      std::string w = folded.substr(at, end - at);
      if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
    }
    at = end + 1;
  }
  // Repeats are already gone, so a word given twenty times counts once towards the limit.
  if (words.size() > kMaxSearchWords) {
    words.clear();
    *refused = "the search text has more than " + std::to_string(kMaxSearchWords) + " words";
  }
  return words;
}

bool HasEveryWord(std::string_view folded, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    // A plain substring test: "cat" is found in "concatenate". With no words the loop does not run
    // and the answer is true.
    if (folded.find(w) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace util
