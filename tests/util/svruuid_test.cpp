#include "util/svruuid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>


// Leaf 0 as the kernel reports it: "cpuid level" is EAX, "vendor_id" the
// twelve bytes of EBX, EDX, ECX.
TEST(SvrUuidTest, EqualsLeafZeroAsTheKernelReportsIt) {
  std::ifstream in("/proc/cpuinfo");
  std::string line, vendor;
  long level = -1;
  while (std::getline(in, line) && (vendor.empty() || level < 0)) {
    auto value = [&line] { return line.substr(line.find(':') + 2); };
    if (line.rfind("vendor_id", 0) == 0) vendor = value();
    if (line.rfind("cpuid level", 0) == 0) level = std::stol(value());
  }
  if (vendor.size() != 12 || level < 0) GTEST_SKIP() << "no x86 processor description in /proc/cpuinfo";
  uint32_t ebx, edx, ecx;
  std::memcpy(&ebx, vendor.data(), 4);
  std::memcpy(&edx, vendor.data() + 4, 4);
  std::memcpy(&ecx, vendor.data() + 8, 4);
  char want[64];
  std::snprintf(want, sizeof want, "%lX%X%X%X", level, ebx, ecx, edx);
  EXPECT_EQ(util::GetSvrUUID(), want);
  // Registers are not padded: a highest leaf below 16 is one digit.
  if (level < 16) {
    EXPECT_EQ(util::GetSvrUUID().size(), 25u);
  }
}
