// Prints the computer's own IPv4 addresses, one a line.
#include <cstdio>

#include "util/netutil.h"

int main() {
  for (const auto& ip : util::GetSelfIPs()) std::printf("%s\n", ip.c_str());
  return 0;
}
