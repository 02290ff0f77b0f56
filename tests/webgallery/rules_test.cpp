// The gallery's pure decisions as tables: which requests pass the Host,
// method, marker, Origin, type and fetch-site rules; byte ranges and
// validators; the listening address; how each file type is sent and shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webgallery/ByteRange.h"
#include "webgallery/MediaType.h"
#include "webgallery/RequestRules.h"
#include "webgallery/WebAddress.h"

namespace {

using platform::http::Request;
using webgallery::Verdict;

// Tables of inputs and expected results are run through the gallery's decision functions directly,
// with no server, file or shared state between the tests. Each test loops over its rows and names
// the current one in the failure output, so one bad row does not hide the next. A new rule or file
// type is covered by adding a row. The request table starts from one acceptable POST and changes a
// header or the method per row, which ties a refusal to the thing changed.
TEST(RequestRulesTest, EachRuleRefusesWhatBreaksIt) {
  const std::vector<std::string> hosts = webgallery::AllowedHosts("127.0.0.1", "19091");
  const platform::http::HeaderList post = {{"Host", "127.0.0.1:19091"},
                                           {"X-VL-Request", "1"},
                                           {"Origin", "http://127.0.0.1:19091"},
                                           {"Content-Type", "application/json"}};
  // Copies the good POST headers and, for each change, erases the entries of that name before
  // appending the new value, so a change replaces and never duplicates. Names are compared exactly
  // and must be spelled as in the list above. A name not in the list, such as Sec-Fetch-Site, is
  // simply added. With drop set the value is ignored and the header stays out.
  auto with = [&](std::vector<std::pair<std::string, std::string>> changes, bool drop = false) {
    platform::http::HeaderList h = post;
    for (const auto& [name, value] : changes) {
      // erase returns the iterator after the removed entry, so the loop must not also advance in
      // that case.
      for (auto it = h.begin(); it != h.end();) it = it->first == name ? h.erase(it) : it + 1;
      if (!drop) h.emplace_back(name, value);
    }
    return h;
  };
  struct Case {
    const char* name;
    const char* method;
    platform::http::HeaderList headers;
    Verdict want;
  };
  const Case cases[] = {
      {"a read from the page", "GET", {{"Host", "127.0.0.1:19091"}}, Verdict::kServe},
      {"a read by localhost", "HEAD", {{"Host", "LOCALHOST:19091"}}, Verdict::kServe},
      {"a change from the page", "POST", post, Verdict::kServe},
      {"a change from the page by localhost", "POST",
       with({{"Host", "localhost:19091"}, {"Origin", "http://localhost:19091"}}), Verdict::kServe},
      {"JSON with a charset", "POST", with({{"Content-Type", "application/json; charset=utf-8"}}), Verdict::kServe},
      {"same-origin fetch marks", "GET", {{"Host", "127.0.0.1:19091"}, {"Sec-Fetch-Site", "same-origin"}}, Verdict::kServe},
      // Host: DNS rebinding and the like.
      {"no Host", "GET", {}, Verdict::kMisdirected},
      {"a rebound name", "GET", {{"Host", "evil.example:19091"}}, Verdict::kMisdirected},
      {"another port", "GET", {{"Host", "127.0.0.1:19090"}}, Verdict::kMisdirected},
      {"no port", "GET", {{"Host", "127.0.0.1"}}, Verdict::kMisdirected},
      {"two Hosts", "GET", {{"Host", "127.0.0.1:19091"}, {"Host", "evil.example"}}, Verdict::kMisdirected},
      {"another loopback address", "GET", {{"Host", "127.0.0.2:19091"}}, Verdict::kMisdirected},
      {"a change by a rebound name", "POST", with({{"Host", "evil.example:19091"}}), Verdict::kMisdirected},
      // Another site's reads and changes.
      {"a cross-site read", "GET", {{"Host", "127.0.0.1:19091"}, {"Sec-Fetch-Site", "cross-site"}}, Verdict::kForbidden},
      {"a change by GET's neighbour PUT", "PUT", post, Verdict::kForbidden},
      {"DELETE", "DELETE", post, Verdict::kForbidden},
      {"a preflight", "OPTIONS", with({{"Access-Control-Request-Method", "POST"}}), Verdict::kForbidden},
      {"lower-case post", "post", post, Verdict::kForbidden},
      {"no marker", "POST", with({{"X-VL-Request", ""}}, true), Verdict::kForbidden},
      {"a wrong marker", "POST", with({{"X-VL-Request", "yes"}}), Verdict::kForbidden},
      {"no Origin", "POST", with({{"Origin", ""}}, true), Verdict::kForbidden},
      {"another site's Origin", "POST", with({{"Origin", "http://evil.example"}}), Verdict::kForbidden},
      {"an opaque Origin", "POST", with({{"Origin", "null"}}), Verdict::kForbidden},
      {"https Origin", "POST", with({{"Origin", "https://127.0.0.1:19091"}}), Verdict::kForbidden},
      {"Origin of the other allowed host", "POST", with({{"Origin", "http://localhost:19091"}}), Verdict::kForbidden},
      {"two Origins", "POST", [&] { auto h = post; h.emplace_back("Origin", "http://evil.example"); return h; }(),
       Verdict::kForbidden},
      {"a form post", "POST", with({{"Content-Type", "application/x-www-form-urlencoded"}}), Verdict::kForbidden},
      {"text/plain", "POST", with({{"Content-Type", "text/plain"}}), Verdict::kForbidden},
      {"no type", "POST", with({{"Content-Type", ""}}, true), Verdict::kForbidden},
      {"a cross-site change with every mark", "POST", with({{"Sec-Fetch-Site", "cross-site"}}), Verdict::kForbidden},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Request r;
    r.method = k.method;
    // The target stays the same in all rows, so only the method and the headers can change the
    // verdict.
    r.target = "/api/labels";
    r.headers = k.headers;
    EXPECT_EQ(webgallery::DecideRequest(r, hosts).verdict, k.want);
  }
}

TEST(ByteRangeTest, OneRangeIsServedPartlyOthersWhole) {
  using R = webgallery::RangeDecision;
  // The quotes are part of the tag, and the headers compared with it must carry them too.
  const std::string etag = "\"E\"";
  struct Case {
    // Null means that the header is absent, which differs from a header with empty text.
    const char* range;
    const char* ifRange;
    uint64_t size;
    R::Kind kind;
    uint64_t offset, length;
  };
  // Ends are inclusive and clipped to the size: 90-500 of 100 bytes stops at 99, giving 99 - 90 +
  // 1 = 10 bytes. A suffix counts from the end, so -30 starts at 100 - 30 = 70, and -300 covers
  // the whole file but is still a partial answer. A well-formed range with no byte to send is
  // unsatisfiable, as 100- is when the last byte is 99. Malformed, multiple or overflowing ranges
  // are ignored and the whole file is sent, as happens when If-Range names another tag.
  const Case cases[] = {
      {nullptr, nullptr, 100, R::kWhole, 0, 100},
      {"bytes=0-", nullptr, 100, R::kPartial, 0, 100},
      {"bytes=10-19", nullptr, 100, R::kPartial, 10, 10},
      {"bytes=90-500", nullptr, 100, R::kPartial, 90, 10},
      {"bytes=-30", nullptr, 100, R::kPartial, 70, 30},
      {"bytes=-300", nullptr, 100, R::kPartial, 0, 100},
      {"bytes=99-99", nullptr, 100, R::kPartial, 99, 1},
      {"bytes=100-", nullptr, 100, R::kUnsatisfiable, 0, 0},
      {"bytes=-0", nullptr, 100, R::kUnsatisfiable, 0, 0},
      {"bytes=0-", nullptr, 0, R::kUnsatisfiable, 0, 0},
      {"bytes=20-10", nullptr, 100, R::kWhole, 0, 100},
      {"bytes=0-1,5-6", nullptr, 100, R::kWhole, 0, 100},
      {"items=0-1", nullptr, 100, R::kWhole, 0, 100},
      {"bytes=x-1", nullptr, 100, R::kWhole, 0, 100},
      {"bytes=-1-2", nullptr, 100, R::kWhole, 0, 100},
      {"bytes=99999999999999999999-", nullptr, 100, R::kWhole, 0, 100},
      {"bytes=10-19", "\"E\"", 100, R::kPartial, 10, 10},
      {"bytes=10-19", "\"old\"", 100, R::kWhole, 0, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.range ? k.range : "none");
    const std::string range = k.range ? k.range : "";
    const std::string ifRange = k.ifRange ? k.ifRange : "";
    // The strings live outside the call so that their addresses can be passed, with null standing
    // for an absent header.
    const R d = webgallery::DecideRange(k.range ? &range : nullptr, k.ifRange ? &ifRange : nullptr, etag, k.size);
    EXPECT_EQ(d.kind, k.kind);
    // An unsatisfiable range has no part to send, so the zeros in those rows are fillers and are
    // not compared.
    if (d.kind != R::kUnsatisfiable) {
      EXPECT_EQ(d.offset, k.offset);
      EXPECT_EQ(d.length, k.length);
    }
  }
  struct Match {
    const char* header;
    bool hit;
  };
  // A weak tag matches its strong form, one match in a list is enough, and a star matches whatever
  // the tag is. Letter case and the quotes count, so "e" in quotes and a bare E both miss.
  for (const Match& m : {Match{"\"E\"", true}, Match{"W/\"E\"", true}, Match{"\"A\", \"E\"", true}, Match{"*", true},
                         Match{"\"e\"", false}, Match{"E", false}, Match{"", false}}) {
    const std::string h = m.header;
    EXPECT_EQ(webgallery::NoneMatchHits(&h, etag), m.hit) << m.header;
  }
  // Without the header there is nothing to match, so the full answer is due.
  EXPECT_FALSE(webgallery::NoneMatchHits(nullptr, etag));
}

TEST(WebAddressTest, OnlyLoopbackAddressesWithAPortAreTaken) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    const char* port;
  };
  // Any address in 127.x.x.x is taken, but only in numeric IPv4 form: localhost and [::1] are
  // refused although they are loopback too. The port must lie between 1 and 65535, and its leading
  // zero is dropped, so 09091 comes back as 9091.
  const Case cases[] = {
      {"127.0.0.1:19091", "127.0.0.1", "19091"}, {"127.5.6.7:80", "127.5.6.7", "80"},
      {"127.0.0.1:09091", "127.0.0.1", "9091"}, {"0.0.0.0:19091", nullptr, nullptr},
      {"192.168.1.2:19091", nullptr, nullptr},  {"128.0.0.1:19091", nullptr, nullptr},
      {"localhost:19091", nullptr, nullptr},    {"127.0.0.1", nullptr, nullptr},
      {"127.0.0.1:0", nullptr, nullptr},        {"127.0.0.1:65536", nullptr, nullptr},
      {"127.0.0.1:-1", nullptr, nullptr},       {"[::1]:19091", nullptr, nullptr},
      {":19091", nullptr, nullptr},             {"", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // Fresh strings for each row keep an earlier result from passing as this one's.
    std::string host, port;
    Error err = webgallery::ParseWebAddress(k.text, &host, &port);
    if (k.host == nullptr) {
      EXPECT_TRUE(err);
      // A refusal must leave both outputs untouched, so a caller never sees half an address.
      EXPECT_EQ(host + port, "");
    } else {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(host, k.host);
      EXPECT_EQ(port, k.port);
    }
  }
}

TEST(MediaTypeTest, BrowsersGetOnlyWhatTheyRenderSafely) {
  using webgallery::Shown;
  struct Case {
    const char* name;
    const char* type;
    Shown shown;
  };
  // The extension is matched without regard to case, and a missing, empty or unknown one falls
  // back to a plain download. SVG and HTML take that path because a browser could run script in
  // them on the gallery's own origin. Type and display are separate decisions: mkv keeps its video
  // type but is offered as a download.
  const Case cases[] = {
      {"a.JPG", "image/jpeg", Shown::kImage},     {"b.png", "image/png", Shown::kImage},
      {"c.mp4", "video/mp4", Shown::kVideo},      {"d.MOV", "video/quicktime", Shown::kVideo},
      {"e.mkv", "video/x-matroska", Shown::kDownload}, {"f.mp3", "audio/mpeg", Shown::kAudio},
      {"g.cr2", "application/octet-stream", Shown::kDownload},
      {"h.svg", "application/octet-stream", Shown::kDownload},
      {"i.html", "application/octet-stream", Shown::kDownload},
      {"noext", "application/octet-stream", Shown::kDownload},
      {"trailing.", "application/octet-stream", Shown::kDownload},
  };
  for (const Case& k : cases) {
    const webgallery::MediaType t = webgallery::MediaTypeOf(k.name);
    // Compares the characters, since both sides are C strings.
    EXPECT_STREQ(t.contentType, k.type) << k.name;
    EXPECT_EQ(t.shown, k.shown) << k.name;
  }
}

}  // namespace
