/*
 * Tables for comparing two time texts and for turning the colons of a date into dashes.
 * TimeCompare reports a bad text by its Error, TransTimeFormat by the empty text.
 */
#include "util/timeutil.h"

#include <gtest/gtest.h>

// The result is 1 when the second time is the later one and -1 when it is the earlier. Days are
// checked against the calendar: 2020-02-29 passes, 2019-02-29 is an error.
TEST(TimeUtilTest, TimeCompare) {
  struct {
    const char* first;
    const char* second;
    int want;
    bool error;
  } cases[] = {
      {"2018-04-04 10:00:00", "2018-04-04 10:00:01", 1, false},
      {"2018-04-04 10:00:01", "2018-04-04 10:00:00", -1, false},
      {"2018-04-04 10:00:00", "2018-04-04 10:00:00", 0, false},
      {"2017-12-31 23:59:59", "2018-01-01 00:00:00", 1, false},
      {"2020-02-29 00:00:00", "2020-03-01 00:00:00", 1, false},
      {"", "2018-04-04 10:00:00", 0, true},
      {"2018-04-04 10:00:00", "2018:04:04 10:00:00", 0, true},
      {"2018-04-04 10:00", "2018-04-04 10:00:00", 0, true},
      {"2018-13-01 00:00:00", "2018-04-04 10:00:00", 0, true},
      {"2019-02-29 00:00:00", "2018-04-04 10:00:00", 0, true},
      {"2018-04-04 24:00:00", "2018-04-04 10:00:00", 0, true},
      {"2018-04-04 10:00:00 ", "2018-04-04 10:00:00", 0, true},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a call that leaves the result unwritten fails; on an error it must be
    // set to 0.
    int result = 99;
    Error err = util::TimeCompare(c.first, c.second, &result);
    EXPECT_EQ(result, c.want) << c.first << " / " << c.second;
    EXPECT_EQ(static_cast<bool>(err), c.error) << c.first << " / " << c.second;
  }
}

// One blank at either end is dropped, but a second one in front gives the empty text.
TEST(TimeUtilTest, TransTimeFormat) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"2018:04:04 10:20:30", "2018-04-04 10:20:30"},
      {" 2018:04:04 10:20:30 ", "2018-04-04 10:20:30"},
      {"2018:04:04  10:20:30", ""},
      {"  2018:04:04 10:20:30", ""},
      {"", ""},
      {"2018:04:04", ""},
      {"a:b c:d", "a-b c:d"},  // not validated
  };
  for (const auto& c : cases) EXPECT_EQ(util::TransTimeFormat(c.in), c.want) << '"' << c.in << '"';
}
