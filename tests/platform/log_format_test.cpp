/*
 * Checks the text helpers behind logging against tables of inputs and exact outputs: record
 * layouts, level names, the shortening of compiler function signatures, quoting and escaping, and
 * size suffixes. The layout tests share one fixed record built in SetUp, while the others call
 * plain functions and keep no state.
 */
#include "platform/log/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class LogFormatTest : public ::testing::Test {
 protected:
  // The time zone is forced to UTC and tzset makes the C library take it up; otherwise the
  // expected "07:08:09 UTC" would depend on the machine. The change lasts for the whole process.
  // In std::tm years count from 1900 and months from 0, so 2 is March.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    rec_.created = std::chrono::system_clock::from_time_t(timegm(&tm));
    rec_.level = vlog::Level::WARNING;
    rec_.source = "VelmoraDB::Init:12";
    rec_.message = "open <a & b> 100% \"x\"";
  }
  vlog::LogRecord rec_;
};

TEST_F(LogFormatTest, VerbsAndLineEnd) {
  // "%%" is not an escape for a percent sign but one more unknown verb, so "a%Xb%%c%" shrinks to
  // "abc". A newline is added even to an empty format.
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {vlog::kDefaultFormat, "[2026/03/05 07:08:09 UTC] [WARN] (VelmoraDB::Init:12) open <a & b> 100% \"x\"\n"},
      {"%T|%t|%D|%d", "07:08:09 UTC|07:08|2026/03/05|03/05/26\n"},
      {"%L %M", "WARN open <a & b> 100% \"x\"\n"},
      // Unknown verbs write nothing for the two characters, a trailing '%' nothing.
      {"a%Xb%%c%", "abc\n"},
      {"", "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlog::FormatLogRecord(c.format, rec_), c.want) << c.format;
  }
  // The third argument turns on XML escaping. The "100% " in the message survives, so inserted
  // text is not searched for verbs again.
  EXPECT_EQ(vlog::FormatLogRecord("%S|%M", rec_, true),
            "VelmoraDB::Init:12|open &lt;a &amp; b&gt; 100% &quot;x&quot;\n");
  EXPECT_EQ(vlog::FormatConsoleRecord(rec_), "[03/05/26 07:08:09] [WARN] open <a & b> 100% \"x\"\n");
}

TEST(LogLevelTest, ShortNamesAndParsing) {
  // The position in both arrays is the numeric value of the level, so a new or moved level must be
  // placed in the same order here.
  const char* names[] = {"FINEST", "FINE", "DEBUG", "TRACE", "INFO", "WARNING", "ERROR", "CRITICAL"};
  const char* shorts[] = {"FNST", "FINE", "DEBG", "TRAC", "INFO", "WARN", "EROR", "CRIT"};
  for (int i = 0; i < 8; ++i) {
    vlog::Level level;
    ASSERT_TRUE(vlog::ParseLevel(names[i], &level)) << names[i];
    EXPECT_EQ(static_cast<int>(level), i);
    EXPECT_STREQ(vlog::LevelShortName(level), shorts[i]);
  }
  vlog::Level level;
  // Parsing is exact: case matters, blanks are not trimmed, and the short name "WARN" is not
  // accepted for WARNING.
  for (const char* bad : {"info", "WARN", " INFO", "", "Debug"}) {
    EXPECT_FALSE(vlog::ParseLevel(bad, &level)) << bad;
  }
}

TEST(OperationNameTest, ReducesPrettyFunction) {
  // Return type, parameters, qualifiers and template notes are dropped. Blanks inside <...> must
  // not end the return type, and the symbols in "operator<" and "operator()" belong to the name.
  // Lambdas keep their enclosing function, so "f()::<lambda()>" style signatures become
  // "f::<lambda>".
  struct Case {
    const char* pretty;
    const char* want;
  } cases[] = {
      {"int main(int, char**)", "main"},
      {"Error VelmoraDB::Init(const std::string&)", "VelmoraDB::Init"},
      {"Error Init()", "Init"},
      {"void SvcConf::Flush() const", "SvcConf::Flush"},
      {"static void datalayer::VelmoraDB::load(int)", "datalayer::VelmoraDB::load"},
      {"std::vector<std::pair<int, int> > Foo::list(std::map<int, int>) const &&", "Foo::list"},
      {"const char* Foo::name()", "Foo::name"},
      {"Foo::Foo(int)", "Foo::Foo"},
      {"void Cache<T>::put(T) [with T = int]", "Cache<T>::put"},
      {"main(int, char**)::<lambda()>", "main::<lambda>"},
      {"process::SvcConf::read()::<lambda(const char*, std::string*)>", "process::SvcConf::read::<lambda>"},
      {"bool Foo::operator<(const Foo&) const", "Foo::operator<"},
      {"void Foo::operator()()", "Foo::operator()"},
      {"void {anonymous}::Helper()", "{anonymous}::Helper"},
      {"ns::Foo::bar() const::<lambda(int)>", "ns::Foo::bar::<lambda>"},
      {"f()::<lambda()>::<lambda(int)>", "f::<lambda>::<lambda>"},
      // clang's spellings give the same names as GCC's.
      {"void (anonymous namespace)::Helper()", "{anonymous}::Helper"},
      {"static int ns::(anonymous namespace)::W::m()", "ns::{anonymous}::W::m"},
      {"auto ns::Foo::bar()::(anonymous class)::operator()(int) const", "ns::Foo::bar::<lambda>"},
      {"auto f()::(anonymous class)::operator()() const::(anonymous class)::operator()(int) const",
       "f::<lambda>::<lambda>"},
      {"auto f()::(lambda at src/a.cpp:3:5)::operator()() const", "f::<lambda>"},
      {"void Foo::tpl(T) [T = int]", "Foo::tpl"},
      {"static const char *Foo::name()", "Foo::name"},
      {"bool Foo::operator<(const Foo &) const", "Foo::operator<"},
      {"void f(int", "f"},  // cut short
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlog::OperationName(c.pretty), c.want) << c.pretty;
  }
}

TEST(LogTextTest, QuoteEscapeAndSizes) {
  EXPECT_EQ(vlog::DoubleQuoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\"");
  EXPECT_EQ(vlog::XmlEscape("<a href='x'>&\"</a>\x02"), "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;?");
  // Valid UTF-8 stays; stray, truncated, overlong and surrogate bytes are replaced.
  EXPECT_EQ(vlog::XmlEscape("caf\xC3\xA9 \xF0\x9F\x93\xB7"), "caf\xC3\xA9 \xF0\x9F\x93\xB7");
  const std::string bad = "\xEF\xBF\xBD";
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and 'b' is one.
  EXPECT_EQ(vlog::XmlEscape("a\xFF" "b\xC3"), "a" + bad + "b" + bad);
  // Replacement works byte by byte: two markers for the first sequence and three for the second.
  EXPECT_EQ(vlog::XmlEscape("\xC0\xAF|\xED\xA0\x80"), bad + bad + "|" + bad + bad + bad);

  // The multiplier applies once for K, twice for M and three times for G, so "2M" with 1024 is 2 *
  // 1024 * 1024 = 2097152. Malformed text gives 0, and so does a result beyond int64_t, such as
  // "9999999999G".
  struct Case {
    const char* text;
    int64_t mult;
    int64_t want;
  } cases[] = {
      {"10", 1024, 10},          {"10K", 1024, 10240},   {"10k", 1000, 10000},
      {"2M", 1024, 2097152},     {"3g", 1000, 3000000000}, {"1G", 1024, 1073741824},
      {"K", 1024, 0},            {"", 1024, 0},          {"12x", 1024, 0},
      {"-5", 1024, 0},           {"1.5M", 1024, 0},      {" 5", 1024, 0},
      {"99999999999999999999", 1, 0}, {"9999999999G", 1024, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlog::ParseSizeSuffix(c.text, c.mult), c.want) << c.text;
  }
}

}  // namespace
