// The phone page's answers to the letter: every header, in order, of a file,
// of its 304 and of a name the page lacks.
#include <gtest/gtest.h>

#include <string>

#include "phonepage/Assets.h"
#include "phonepage/PhonePage.h"

namespace {

using platform::http::HeaderList;
using platform::http::Request;
using platform::http::Response;

// Kept as one list because the 200, 304 and 404 answers all carry it unchanged. The order matters
// too, since whole header lists are compared.
const HeaderList kStrict = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self'; img-src 'self'; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cross-Origin-Resource-Policy", "same-origin"}};

// Appends b to a copy of a, so kStrict and head can be reused in each expectation.
HeaderList Join(HeaderList a, const HeaderList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PhonePageHeadersTest, AFileItsRevalidationAndAMissingNameAnswerExactly) {
  struct Case {
    const char* target;
    const char* asset;
    const char* type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/phone/main.js", "main.js", "text/javascript; charset=utf-8"},
      {"/phone/phone.css", "phone.css", "text/css; charset=utf-8"},
      {"/phone/icon.svg", "icon.svg", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const phonepage::Asset* a = phonepage::FindAsset(c.asset);
    ASSERT_NE(a, nullptr);
    // The tag is the asset's digest in quotes, read from the asset itself, so a changed page needs
    // no change here.
    const std::string etag = std::string("\"") + a->digest + "\"";
    const HeaderList head = {{"ETag", etag}, {"Cache-Control", "no-cache"}};

    Response res;
    phonepage::Serve(Request{"GET", c.target, "", {}}, &res);
    EXPECT_EQ(res.status, 200u);
    // Content-Type comes last, after the strict headers.
    EXPECT_EQ(res.headers, Join(Join(head, kStrict), {{"Content-Type", c.type}}));
    EXPECT_EQ(res.body, std::string(reinterpret_cast<const char*>(a->data), a->size));

    // If-None-Match compares weakly, so the W/ form matches as well; a list matches if one member
    // does, and "*" matches whatever exists.
    for (const std::string& validator : {etag, "W/" + etag, "\"other\", " + etag, std::string("*")}) {
      Response cached;
      phonepage::Serve(Request{"GET", c.target, "", {{"If-None-Match", validator}}}, &cached);
      EXPECT_EQ(cached.status, 304u) << validator;
      // A 304 has the same headers as the file except for Content-Type, as it has no body to
      // describe.
      EXPECT_EQ(cached.headers, Join(head, kStrict)) << validator;
      EXPECT_TRUE(cached.body.empty()) << validator;
    }
    // A tag that matches nothing must bring the complete file again, as if no validator had been
    // sent.
    Response stale;
    phonepage::Serve(Request{"GET", c.target, "", {{"If-None-Match", "\"other\""}}}, &stale);
    EXPECT_EQ(stale.status, 200u);
    EXPECT_EQ(stale.headers, res.headers);
  }
  Response missing;
  phonepage::Serve(Request{"GET", "/phone/nothing.js", "", {}}, &missing);
  EXPECT_EQ(missing.status, 404u);
  // The error carries neither ETag nor Cache-Control, and here Content-Type stands before the
  // strict headers.
  EXPECT_EQ(missing.headers,
            Join({{"Content-Type", "application/json; charset=utf-8"}, {"X-Powered-By", "VLService"}}, kStrict));
  EXPECT_EQ(missing.body, R"({"Error":"Resource not found"})");
}

}  // namespace
