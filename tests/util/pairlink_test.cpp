// The browser's pairing links made from the pairing text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/pairlink.h"

namespace {

const char kCode[] = "0123456789ABCDEF0123456789ABCDEF";

// Port and code are fixed, so a case varies the addresses alone; several are joined with '|'.
std::string Text(const std::string& ips) { return "V:1;IP:" + ips + ";PORT:1012;RCODE:" + kCode + ";"; }

// The code stands after '#', a part of the address that a browser does not send to the server.
std::string Link(const std::string& ip) { return "http://" + ip + ":1012/#code=" + kCode; }

// Preferred addresses move to the front and the rest keep the text's order. A bad address drops
// just itself, while a missing port or a code that is empty or not hexadecimal leaves no link at
// all.
TEST(PairLinkTest, OneLinkPerAddressTheDefaultRoutesFirst) {
  struct Case {
    const char* what;
    std::string text;
    // An address here sets the order only; it makes no link unless the text holds it too.
    std::vector<std::string> preferred;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one address", Text("10.77.0.1"), {}, {Link("10.77.0.1")}},
      {"the text's order", Text("10.0.0.1|192.168.1.5"), {}, {Link("10.0.0.1"), Link("192.168.1.5")}},
      {"the default route's first", Text("172.17.0.1|192.168.1.5|10.0.0.2"), {"192.168.1.5"},
       {Link("192.168.1.5"), Link("172.17.0.1"), Link("10.0.0.2")}},
      {"a default route address not in the text is left out", Text("10.0.0.1"), {"192.168.9.9"}, {Link("10.0.0.1")}},
      {"duplicates once", Text("10.0.0.1|10.0.0.1"), {"10.0.0.1", "10.0.0.1"}, {Link("10.0.0.1")}},
      {"no address", Text(""), {}, {}},
      {"no code", "V:1;IP:10.0.0.1;PORT:1012;RCODE:;", {}, {}},
      {"a code that is not hexadecimal", "V:1;IP:10.0.0.1;PORT:1012;RCODE:12<script>;", {}, {}},
      {"no port", std::string("V:1;IP:10.0.0.1;RCODE:") + kCode + ";", {}, {}},
      {"an address that is not dotted digits is skipped", Text("evil.example/x|10.0.0.1"), {}, {Link("10.0.0.1")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::BrowserPairingLinks(c.text, c.preferred), c.want) << c.what;
  }
}

}  // namespace
