/*
 * Feeds INI text and hand-built documents through parsing, lookup, reference expansion and
 * writing, and compares the results with fixed tables. MustParse and Get turn the Error results
 * into test failures or plain strings, so one table can hold both values and error messages. Names
 * and values are judged by CheckWritable rather than when they are set. The later tests rest on
 * one rule: what passes CheckWritable must come back from Serialize and Parse with the same raw
 * values in the same order.
 */
#include "platform/ini/IniDocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>

using platform::ini::IniDocument;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT macros can only be used in functions returning
// void. After a failed parse the test therefore goes on, with an empty document.
IniDocument MustParse(const std::string& text) {
  IniDocument doc;
  Error err = IniDocument::Parse(text, &doc);
  EXPECT_TRUE(err.ok()) << err.message();
  return doc;
}

// An Error converts to true when it holds a failure. Failures come back as "ERR " plus the
// message, so no expected value in the tables may itself start with "ERR ".
std::string Get(const IniDocument& doc, const std::string& section, const std::string& option) {
  std::string v;
  Error err = doc.GetString(section, option, &v);
  return err ? "ERR " + err.message() : v;
}

}  // namespace

TEST(IniDocumentTest, ReadsTheLineForms) {
  // A ';' or '#' starts a comment only after white space, so "x ;cut" becomes "x" while "x;kept"
  // stays whole. The first '=' or ':' splits the line, which leaves "k=v : w" as the value of c.
  // Indented lines join the value above with a newline, "[]" switches to DEFAULT, and the second
  // "[S]" reopens the section that "[ S ]" began.
  IniDocument doc = MustParse(
      "top = 1\n"
      "# comment\n"
      "  ; indented comment\n"
      "\n"
      "[ S ]   ; header comment\n"
      "a = x ;cut\n"
      "b = x;kept\n"
      "c: k=v : w\n"
      "d = \t spaced \t\n"
      "e = first\n"
      "  second  # cut\n"
      "\tthird\n"
      "e2 =\n"
      "[]\n"
      "f = in default\n"
      "[S]\n"
      "a = again\r\n");
  // The fallback to DEFAULT also works for a section that does not exist, as "Nope" shows.
  struct {
    const char* section;
    const char* option;
    const char* want;
  } cases[] = {
      {"DEFAULT", "top", "1"},
      {"S", "top", "1"},  // falls back to DEFAULT
      {"S", "b", "x;kept"},
      {"S", "c", "k=v : w"},
      {"S", "d", "spaced"},
      {"S", "e", "first\nsecond\nthird"},
      {"S", "e2", ""},
      {"S", "f", "in default"},
      {"S", "a", "again"},
      {"S", "missing", "ERR option not found: missing"},
      {"Nope", "top", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(doc, c.section, c.option), c.want) << c.section << "/" << c.option;
  // Setting "a" again moved it to the end of its section's order.
  EXPECT_EQ(doc.Options("S"), (std::vector<std::string>{"b", "c", "d", "e", "e2", "a"}));
  // Neither "[]" nor the repeated "[S]" adds an entry to the list.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"DEFAULT", "S"}));
}

TEST(IniDocumentTest, RefusesMalformedLines) {
  const char* bad[] = {
      "[S]\njust words\n",
      "[S]\n= value\n",
      "  a = b\n",               // indented, no named section yet
      "[]\nx = 1\n  y = 2\n",  // DEFAULT by an empty name is not a named section
      "[S]\n[T]\n  y = 2\n",   // no current option after a header
  };
  for (const char* text : bad) {
    // The target already holds an option, so a failed Parse that cleared or partly filled it would
    // be noticed.
    IniDocument doc;
    doc.SetOption("S", "keep", "1");
    Error err = IniDocument::Parse(text, &doc);
    ASSERT_TRUE(err) << text;
    // rfind with position 0 can only match at the start, so this is a prefix test that ignores the
    // rest of the message.
    EXPECT_EQ(err.message().rfind("could not parse line: ", 0), 0u) << err.message();
    EXPECT_EQ(Get(doc, "S", "keep"), "1") << "the document is unchanged";
  }
  // The limit counts the line without its newline: 4 + 65532 = 65536 characters are refused and 4
  // + 65531 = 65535 are accepted. A true Error means failure here.
  IniDocument doc;
  EXPECT_TRUE(IniDocument::Parse("a = " + std::string(65532, 'x') + "\n", &doc));
  EXPECT_FALSE(IniDocument::Parse("a = " + std::string(65531, 'x') + "\n", &doc));
}

TEST(IniDocumentTest, ExpandsReferences) {
  // The variables are set or removed explicitly so that the caller's environment cannot change the
  // results. VL_INI_NESTED holds a reference itself, which shows that inserted text is expanded
  // again, and VL_INI_LOOP names itself to reach the depth limit.
  setenv("VL_INI_HOME", "/home/u", 1);
  setenv("VL_INI_NESTED", "${VL_INI_HOME}/n", 1);
  unsetenv("VL_INI_UNSET");
  setenv("VL_INI_EMPTY", "", 1);
  setenv("VL_INI_LOOP", "${VL_INI_LOOP}", 1);
  IniDocument doc = MustParse(
      "root = /r\n"
      "[S]\n"
      "sub = %(root)s/sub\n"
      "two = %(sub)s/%(sub)s\n"
      "env = ${VL_INI_HOME}\\Pictures\n"
      "nested = ${VL_INI_NESTED}\n"
      "both = %(root)s${VL_INI_HOME}\n"
      "bad_name = %(a b)s ${a b} %(x)d\n"
      "missing = %(nothing)s\n"
      "empty = \n"
      "refs_empty = %(empty)s\n"
      "unset = ${VL_INI_UNSET}\n"
      "empty_env = ${VL_INI_EMPTY}\n"
      "loop = %(loop)s\n"
      "env_loop = ${VL_INI_LOOP}\n");
  // A reference to an empty option or variable fails just like one to a missing name. Text that
  // does not fit the reference form, such as a name with a space or "%(x)d", is left as it stands.
  struct {
    const char* option;
    const char* want;
  } cases[] = {
      {"sub", "/r/sub"},
      {"two", "/r/sub//r/sub"},
      {"env", "/home/u\\Pictures"},
      {"nested", "/home/u/n"},
      {"both", "/r/home/u"},
      {"bad_name", "%(a b)s ${a b} %(x)d"},
      {"missing", "ERR Option not found: nothing"},
      {"refs_empty", "ERR Option not found: empty"},
      {"unset", "ERR Option not found: VL_INI_UNSET"},
      {"empty_env", "ERR Option not found: VL_INI_EMPTY"},
      {"loop", "ERR Possible cycle while unfolding variables: max depth of 200 reached"},
      {"env_loop", "ERR Possible cycle while unfolding variables: max depth of 200 reached"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(doc, "S", c.option), c.want) << c.option;
  std::string raw;
  // RawString gives the stored text with its references unexpanded.
  ASSERT_TRUE(doc.RawString("S", "sub", &raw).ok());
  EXPECT_EQ(raw, "%(root)s/sub");
}

TEST(IniDocumentTest, ExpansionDepthLimitIsTwoHundredReplacements) {
  // A chain needing n replacements: o0 -> o1 -> ... -> end.
  auto chain = [](int n) {
    std::string text = "[S]\n";
    for (int i = 0; i < n; ++i) text += "o" + std::to_string(i) + " = %(o" + std::to_string(i + 1) + ")s\n";
    text += "o" + std::to_string(n) + " = end\n";
    return text;
  };
  // With n = 199, o0 to o198 refer onward and o199 holds "end", so 199 replacements succeed. The
  // 200th gives the error even though this chain has no cycle.
  EXPECT_EQ(Get(MustParse(chain(199)), "S", "o0"), "end");
  EXPECT_EQ(Get(MustParse(chain(200)), "S", "o0"),
            "ERR Possible cycle while unfolding variables: max depth of 200 reached");
}

TEST(IniDocumentTest, WritesTheFixedFormAndReadsItBack) {
  IniDocument doc;
  EXPECT_EQ(doc.Serialize(), "\n") << "an empty DEFAULT is left out";
  doc.SetOption("Main", "ThumbRootPath", "D:\\VelmoraThumb");
  doc.SetOption("Main", "UploadPath", "x=y: z");
  doc.AddSection("Empty");
  doc.SetOption("DEFAULT", "d", "1");
  // DEFAULT comes first although it was set last, and the other sections keep the order in which
  // they were added. "x=y: z" needs no quoting, because the colon after the option name is the
  // first delimiter on the line.
  const std::string text = "\n[DEFAULT]\nd: 1\n\n[Main]\nThumbRootPath: D:\\VelmoraThumb\nUploadPath: x=y: z\n\n[Empty]\n\n";
  EXPECT_EQ(doc.Serialize(), text);
  ASSERT_TRUE(doc.CheckWritable().ok());
  IniDocument back = MustParse(text);
  EXPECT_EQ(back.Serialize(), text);
}

TEST(IniDocumentTest, ValuesReadFromContinuationLinesAreWrittenAsContinuationLines) {
  // Indentation is decisive here: "[not a header]" and "x = y: z" would be a header and an option
  // at the start of a line. An option with nothing after '=' keeps an empty first line, so b
  // becomes "\nonly".
  IniDocument doc = MustParse(
      "[S]\n"
      "a = first\n"
      "    second  ; cut\n"
      "\t[not a header]\n"
      "  x = y: z\n"
      "b =\n"
      "\tonly\n");
  ASSERT_EQ(Get(doc, "S", "a"), "first\nsecond\n[not a header]\nx = y: z");
  ASSERT_EQ(Get(doc, "S", "b"), "\nonly");
  ASSERT_TRUE(doc.CheckWritable().ok()) << doc.CheckWritable().message();
  // Whatever the original indentation was, each continuation line is written with a single tab.
  const std::string text = "\n[S]\na: first\n\tsecond\n\t[not a header]\n\tx = y: z\nb: \n\tonly\n\n";
  EXPECT_EQ(doc.Serialize(), text);
  IniDocument back = MustParse(text);
  EXPECT_EQ(Get(back, "S", "a"), Get(doc, "S", "a"));
  EXPECT_EQ(Get(back, "S", "b"), Get(doc, "S", "b"));
  EXPECT_EQ(back.Serialize(), text);
}

TEST(IniDocumentTest, RefusesToWriteWhatWouldNotReadBack) {
  struct {
    const char* section;
    const char* option;
    const char* value;
  } bad[] = {
      {"S", "o", "a\n\nb"}, {"S", "o", "a\n"}, {"S", "o", "a\n b"}, {"S", "o", "a\n;b"}, {"S", "o", "a\nb "},
      {"S", "o", "\n"},    {"S", "o", "a\r\nb"},
      {"S", "o", "a\r"},  {"S", "o", "a ;b"},  {"S", "o", "a\t#b"}, {"S", "o", " a"},
      {"S", "o", "a\t"},  {"S", "o", "#a"},   {"S", "o=x", "v"},   {"S", "o:x", "v"},   {"S", " o", "v"},
      {"S", "", "v"},     {"S", "#o", "v"},   {"S", "[o", "v]"},   {"S", "o ;x", "v"},  {" S", "o", "v"},
      {"S\nT", "o", "v"}, {"S #x", "o", "v"},
  };
  for (const auto& c : bad) {
    IniDocument doc;
    doc.SetOption(c.section, c.option, c.value);
    EXPECT_TRUE(doc.CheckWritable()) << c.section << "/" << c.option << "/" << c.value;
  }
  IniDocument long_value;
  long_value.SetOption("S", "o", std::string(65533, 'x'));  // "o: " makes 65536
  EXPECT_TRUE(long_value.CheckWritable());
  IniDocument long_line;
  long_line.SetOption("S", "o", "a\n" + std::string(65535, 'x'));  // the tab makes 65536
  EXPECT_TRUE(long_line.CheckWritable());
}

// Any document that passes the write check reads back with the same values
// in the same order; random names and values are built from the characters
// that matter to the line forms.
TEST(IniDocumentTest, WhatPassesTheWriteCheckReadsBackUnchanged) {
  const std::string alphabet = "ab ;#\t=:[]%(){}$\n\r\\";
  // The fixed seed makes one build draw the same documents on every run, so a failure can be
  // repeated.
  uint64_t state = 12345;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The high bits are used because the low bits of such a generator repeat after short periods.
    return (state >> 33) % n;
  };
  auto text = [&](size_t max_len) {
    std::string s;
    for (size_t i = next(max_len + 1); i > 0; --i) s += alphabet[next(alphabet.size())];
    return s;
  };
  int writable = 0;
  for (int round = 0; round < 3000; ++round) {
    IniDocument doc;
    for (int i = next(4); i > 0; --i) {
      // The leading "s" and "o" keep the names from being empty or starting with a special
      // character; otherwise far fewer documents would pass the write check.
      std::string section = next(3) == 0 ? std::string(IniDocument::kDefaultSection) : "s" + text(3);
      doc.SetOption(section, "o" + text(3), text(6));
    }
    if (doc.CheckWritable()) continue;
    ++writable;
    std::string written = doc.Serialize();
    IniDocument back;
    Error err = IniDocument::Parse(written, &back);
    ASSERT_TRUE(err.ok()) << err.message() << "\n" << written;
    ASSERT_EQ(back.Serialize(), written);
    for (const std::string& section : doc.Sections()) {
      ASSERT_EQ(back.Options(section), doc.Options(section)) << written;
      for (const std::string& option : doc.Options(section)) {
        std::string want, got;
        // Raw values are compared because random text may contain references that would fail to
        // expand.
        ASSERT_TRUE(doc.RawString(section, option, &want).ok());
        ASSERT_TRUE(back.RawString(section, option, &got).ok());
        ASSERT_EQ(got, want) << written;
      }
    }
  }
  // Without this lower bound the test would also pass if CheckWritable refused every document.
  EXPECT_GT(writable, 300) << "the generator should produce many writable documents";
}
