/*
 * Compares, converts and writes date-time texts. TimeCompare has Parse turn both texts into
 * checked fields and orders those, so no time zone enters the comparison; LocalTimeText depends on
 * the computer's zone. TransTimeFormat only rearranges characters, and Parse is where a malformed
 * result would be noticed.
 */
#include "util/timeutil.h"

#include <tuple>

#include "platform/log/Quote.h"

namespace util {

namespace {

struct DateTime {
  int year, month, day, hour, minute, second;
  // Largest unit first, so comparing the tuples is comparing in time. The tuple refers to this
  // object's fields and must not outlive it.
  auto Key() const { return std::tie(year, month, day, hour, minute, second); }
};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is an index here: Parse checks 1 to 12 before it calls.
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

Error Parse(const std::string& s, DateTime* t) {
  auto bad = [&s](const char* why) {
    return Errorf("cannot parse \"%s\" as a date-time: %s", vlog::Quote(s).c_str(), why);
  };
  // The fixed positions read below rely on this length.
  if (s.size() != 19) return bad("not 19 characters");
  static const char pattern[] = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < 19; ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (pattern[i] == 'd' ? !digit : s[i] != pattern[i]) return bad("malformed");
  }
  auto num = [&s](size_t pos, size_t len) {
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  // The pattern admits digits only, so no field is negative and the time fields need just an upper
  // bound.
  DateTime d{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  if (d.month < 1 || d.month > 12) return bad("month out of range");
  if (d.day < 1 || d.day > DaysIn(d.year, d.month)) return bad("day out of range");
  if (d.hour > 23) return bad("hour out of range");
  if (d.minute > 59) return bad("minute out of range");
  if (d.second > 59) return bad("second out of range");
  *t = d;
  return Error();
}

}  // namespace

Error TimeCompare(const std::string& first, const std::string& second, int* result) {
  *result = 0;
  DateTime a{}, b{};
  if (Error err = Parse(first, &a)) return err;
  if (Error err = Parse(second, &b)) return err;
  if (a.Key() < b.Key()) {
    *result = 1;
  } else if (b.Key() < a.Key()) {
    *result = -1;
  }
  return Error();
}

std::string LocalTimeText(time_t t) {
  struct tm tmv;
  if (localtime_r(&t, &tmv) == nullptr) return std::string();
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

std::string TransTimeFormat(const std::string& text) {
  std::string s = text;
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  if (!s.empty() && s.back() == ' ') s.pop_back();
  size_t blank = s.find(' ');
  // Exactly one inner blank may remain: "a b" passes, "a" and "a b c" give the empty text.
  if (blank == std::string::npos || s.find(' ', blank + 1) != std::string::npos) return "";
  std::string date = s.substr(0, blank);
  for (char& c : date) {
    if (c == ':') c = '-';
  }
  return date + " " + s.substr(blank + 1);
}

}  // namespace util
