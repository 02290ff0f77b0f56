// Which interfaces carry the default route, read from the text of
// /proc/net/route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/DefaultRoute.h"

namespace {

// The kernel writes this heading before the rows. Addresses and masks in the rows are hexadecimal
// words as a little-endian machine prints them, so the bytes read backwards: 010200C0 is
// 192.0.2.1.
const char kHead[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultRouteTest, InterfacesOfTheDefaultRouteBestMetricFirst) {
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> want;
  };
  // The low bit of Flags marks a route as up, so 0003 counts and 0002 does not. In the metric case
  // the rows give 600, 100 and 200: eth0 at 100 comes before wlan0 at 600, and eth0's second route
  // at 200 adds no second entry.
  const Case cases[] = {
      {"one default route", std::string(kHead) +
                                "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       {"eth0"}},
      {"no default route", std::string(kHead) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", {}},
      {"two, by metric", std::string(kHead) +
                             "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "eth0\t00000000\t010300C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n",
       {"eth0", "wlan0"}},
      {"a route that is down", std::string(kHead) + "eth1\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", {}},
      {"a default destination with a mask is no default route",
       std::string(kHead) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n", {}},
      {"broken lines", std::string(kHead) + "eth0 00000000\nxx\n\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::net::DefaultRouteInterfaces(c.table), c.want) << c.what;
  }
}

}  // namespace
