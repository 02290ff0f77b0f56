// The gallery's route table answers what no route takes: an unknown path 404,
// a known path with another method 405, a bad catalogue id 404 (a label's
// "no such label"), before any route runs and whatever the depth.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::GalleryEnv;
using nlohmann::json;

// One gallery with a single stored file receives a table of requests, and each answer is checked
// for its status, its Error text and a content security policy. The stored file's real id goes
// into several targets, so a 404 or 405 there is owed to the rest of the path or to the method,
// not to an absent file.
TEST(GalleryRouteTableTest, UnknownPathsAndWrongMethodsAreAnsweredByTheTable) {
  GalleryEnv g;
  const gallerytest::Added f = g.AddFile("a.jpg", "bytes", "2021-01-02 03:04:05");
  const std::string id = std::to_string(f.id);
  struct Case {
    const char* method;
    std::string target;
    int status;
    std::string error;  // the answer's Error, when it has one to check
  };
  // The test adds no label, so ids 7 and 1000 only need to be well formed. A file id of 0 is
  // refused just like "abc". A malformed label id gets its own text even with "/delete" behind it,
  // while a good id followed by an unknown word gets the general one.
  const Case cases[] = {
      {"GET", "/api/nothing", 404, "Resource not found"},
      {"GET", "/api/", 404, "Resource not found"},
      {"GET", "/api/overview/more", 404, "Resource not found"},
      {"GET", "/api/files/abc", 404, "Resource not found"},
      {"GET", "/api/files/0", 404, "Resource not found"},
      {"GET", "/api/files/" + id + "/nothing", 404, "Resource not found"},
      {"GET", "/api/files/" + id + "/thumb/more", 404, "Resource not found"},
      {"POST", "/api/nothing", 404, "Resource not found"},
      {"POST", "/api/overview", 405, "Method not allowed"},
      {"POST", "/api/files", 405, "Method not allowed"},
      {"POST", "/api/files/" + id, 405, "Method not allowed"},
      {"POST", "/api/files/" + id + "/thumb", 405, "Method not allowed"},
      {"POST", "/api/files/" + id + "/metadata", 405, "Method not allowed"},
      {"GET", "/api/files/" + id + "/detail", 405, "Method not allowed"},
      {"GET", "/api/selection", 405, "Method not allowed"},
      {"GET", "/api/pairing", 405, "Method not allowed"},
      {"GET", "/api/labels", 405, "Method not allowed"},
      {"GET", "/api/labels/7/delete/more", 405, "Method not allowed"},
      {"POST", "/api/labels/abc", 404, "no such label"},
      {"POST", "/api/labels/abc/delete", 404, "no such label"},
      {"POST", "/api/labels/1000/nothing", 404, "Resource not found"},
      {"POST", "/nothing.html", 405, "Method not allowed"},
      {"GET", "/nothing.html", 404, "Resource not found"},
      {"GET", "/assets/app.js", 404, "Resource not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // The method is a C string, so it is wrapped before comparing; a bare == would compare
    // pointers.
    const testutil::HttpAnswer a = std::string(c.method) == "GET" ? g.Get(c.target) : g.Post(c.target, "{}");
    EXPECT_EQ(a.status, c.status) << a.body;
    // With exceptions off, a body that is not JSON parses to a discarded value, and value() then
    // throws on it, which fails the test. An object without Error yields "", which matches no row.
    const json body = json::parse(a.body, nullptr, false);
    EXPECT_EQ(body.value("Error", ""), c.error) << a.body;
    const auto csp = a.headers.find("content-security-policy");
    EXPECT_TRUE(csp != a.headers.end() && !csp->second.empty()) << "every answer carries the security headers";
  }
}

}  // namespace
