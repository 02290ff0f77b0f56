/*
 * Feeds sample kernel texts to the parsers for available memory, the memory limit and the cgroup
 * path, then asks the running machine for plausible values. Text that gives no usable number
 * yields UINT64_MAX, meaning no known bound.
 */
#include "platform/cpu/Capacity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using platform::cpu::ParseCgroupPath;
using platform::cpu::ParseMemAvailable;
using platform::cpu::ParseMemoryMax;

TEST(CapacityTest, MemoryAndCgroupTexts) {
  struct Case {
    std::string meminfo;
    uint64_t available;
  } meminfo[] = {
      {"MemTotal:       16303968 kB\nMemFree:  1 kB\nMemAvailable:   12000000 kB\n", 12000000ull * 1024},
      {"MemTotal:       16303968 kB\n", UINT64_MAX},  // an old kernel
      {"MemAvailable: many kB\n", UINT64_MAX},
      {"", UINT64_MAX},
  };
  for (const Case& c : meminfo) EXPECT_EQ(ParseMemAvailable(c.meminfo), c.available) << c.meminfo;

  struct Max {
    std::string text;
    // Digits followed by other characters are rejected whole, so "12x" is not read as 12.
    uint64_t bytes;
  } limits[] = {{"max\n", UINT64_MAX}, {"1073741824\n", 1073741824ull}, {"", UINT64_MAX}, {"12x\n", UINT64_MAX}};
  for (const Max& c : limits) EXPECT_EQ(ParseMemoryMax(c.text), c.bytes) << c.text;

  // Only the "0::" line counts, wherever it stands; without one the path is empty.
  EXPECT_EQ(ParseCgroupPath("0::/system.slice/VLService.service\n"), "/system.slice/VLService.service");
  EXPECT_EQ(ParseCgroupPath("12:memory:/x\n0::/user.slice\n"), "/user.slice");
  EXPECT_EQ(ParseCgroupPath("12:memory:/x\n"), "");
}

TEST(CapacityTest, ThisProcessHasACoreAndSomeMemory) {
  EXPECT_GE(platform::cpu::UsableCores(), 1);
  EXPECT_GT(platform::cpu::AvailableMemory(), 0u);
}
