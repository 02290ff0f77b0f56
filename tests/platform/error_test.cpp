#include "platform/base/Error.h"

#include <gtest/gtest.h>

TEST(ErrorTest, EmptyIsSuccessAndFormattedCarriesText) {
  Error ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok);
  Error err = Errorf("%s,exec:%d", "GetFileInfos", 5);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.message(), "GetFileInfos,exec:5");
  // An error with an empty text is still a failure.
  EXPECT_TRUE(Error(""));
}
