/*
 * Checks the summary line about thumbnails that were not made: the count decides whether there is
 * a line at all, and the first reason is added when there is one.
 */
#include "ThumbnailNote.h"

#include <gtest/gtest.h>

namespace vlctl {
namespace {

TEST(VlctlThumbnailNoteTest, SaysHowManyThumbnailsWereNotMadeAndTheFirstReason) {
  struct {
    int32_t count;
    std::string first;
    const char* want;
  } cases[] = {
      {0, "", ""},
      {0, "left from nothing", ""},
      {53, "\"/srv/p/a.jpg\": \"/s/bin/convert.exe\" ended with status 1",
       "  thumbnails not made: 53 (first: \"/srv/p/a.jpg\": \"/s/bin/convert.exe\" ended with status 1)\n"},
      {1, "", "  thumbnails not made: 1\n"},
      {2, "bad\x1b[2Jname", "  thumbnails not made: 2 (first: bad\\x1b[2Jname)\n"},
  };
  for (const auto& c : cases) {
    RPCService::ImportOutcome o;
    o.ThumbnailsNotMade = c.count;
    // A reason left over with a count of 0 must not show, and escapes in it come out as visible
    // text.
    o.FirstThumbnailFailure = c.first;
    EXPECT_EQ(ThumbnailsNotMadeLine(o), c.want) << c.first;
  }
}

}  // namespace
}  // namespace vlctl
