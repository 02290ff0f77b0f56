// Date-time texts: "YYYY-MM-DD hh:mm:ss" (19 characters, 24-hour, all
// fields zero-padded, no zone). Photo metadata writes the date with ":" in
// place of "-".
#pragma once

#include <ctime>
#include <string>

#include "platform/base/Error.h"

namespace util {

// *result is 1 when `first` is earlier than `second`, 0 when equal, -1 when
// later. When either text is not a valid date-time, *result is 0 and the
// parse error is returned.
Error TimeCompare(const std::string& first, const std::string& second, int* result);

// Turns the photo form "YYYY:MM:DD hh:mm:ss" into the date-time text: one
// leading and one trailing blank are dropped, the text must then split at
// blanks into exactly two parts, and ":" in the first becomes "-". The
// result is not validated; the empty text when the split fails.
std::string TransTimeFormat(const std::string& text);

// The local time of `t` as a date-time text; empty when it cannot be
// converted. A file's own times are written this way.
std::string LocalTimeText(time_t t);

}  // namespace util
