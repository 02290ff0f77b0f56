// The one size form both clients show.
#include "util/sizetext.h"

#include <gtest/gtest.h>

TEST(SizeTextTest, Table) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KiB"},
               {163840, "160.0 KiB"}, {1048575, "1.0 MiB"},       {5 * 1048576LL + 300000, "5.3 MiB"},
               {1LL << 40, "1.0 TiB"}};
  for (const Case& c : cases) EXPECT_EQ(util::SizeText(c.bytes), c.text) << c.bytes;
}
