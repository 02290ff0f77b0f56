// The one size form vlctl, the gallery and the phone page show (tests/util/sizes_browser.py
// holds the same cases for the pages).
#include "util/sizetext.h"

#include <gtest/gtest.h>

TEST(SizeTextTest, Table) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KiB"},
               {163840, "160.0 KiB"}, {1048575, "1.0 MiB"},       {5 * 1048576LL + 300000, "5.3 MiB"},
               {1LL << 40, "1.0 TiB"}, {1536, "1.5 KiB"},              {4700000000LL, "4.4 GiB"}};
  for (const Case& c : cases) EXPECT_EQ(util::SizeText(c.bytes), c.text) << c.bytes;
}
