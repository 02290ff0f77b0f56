// The shared answers for a page's built-in files, on a table made here: the
// lookup, the validator check, the content types, and the exact headers of a
// 200 and a 304 under each kind of page policy.
#include <gtest/gtest.h>

#include <string>

#include "webstatic/StaticFiles.h"

namespace {

using platform::http::HeaderList;
using platform::http::Request;
using platform::http::Response;

// The closing 0 is not part of the file: the table below gives a length of 3, so a full answer's
// body is "<p>" without it.
const unsigned char kPage[] = {'<', 'p', '>', 0};
const unsigned char kStyle[] = {'p', '{', '}', 0};
const webstatic::Asset kTable[] = {
    {"index.html", kPage, 3, "aa11"},
    {"style.css", kStyle, 3, "bb22"},
};

// Results are compared as pointers, so the lookup has to return the table's own entry and not a
// copy of it.
TEST(StaticFilesTest, FindsByTheWholeNameOnly) {
  EXPECT_EQ(webstatic::FindAsset(kTable, 2, "index.html"), &kTable[0]);
  EXPECT_EQ(webstatic::FindAsset(kTable, 2, "style.css"), &kTable[1]);
  // Near misses: a cut name, a trailing space, a slash at either end and a different case must
  // each give null, as must the empty name.
  for (const char* name : {"", "index", "index.htm", "index.html ", "/index.html", "Style.css", "style.css/"}) {
    EXPECT_EQ(webstatic::FindAsset(kTable, 2, name), nullptr) << name;
  }
  // style.css is the second entry, so a count of 1 must end the search before it.
  EXPECT_EQ(webstatic::FindAsset(kTable, 1, "style.css"), nullptr);  // only the count given
}

TEST(StaticFilesTest, ContentTypesByTheEndOfTheName) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Only the ending with its dot counts: "html" has no dot and "a.js.map" holds .js in the middle,
  // so both get the octet-stream fallback.
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8"}, {"a.css", "text/css; charset=utf-8"},
      {"m.js", "text/javascript; charset=utf-8"}, {"icon.svg", "image/svg+xml"},
      {"p.png", "image/png"},                     {"notes.txt", "text/plain; charset=utf-8"},
      {"x.json", "application/octet-stream"},     {"html", "application/octet-stream"},
      {"a.js.map", "application/octet-stream"},   {"", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_STREQ(webstatic::ContentTypeOf(c.name), c.type) << c.name;
}

TEST(StaticFilesTest, IfNoneMatchNamesTheTagOrIsAStarAlone) {
  const std::string etag = "\"E\"";
  struct Case {
    const char* header;
    bool hit;
  };
  // A W/ prefix and outer spaces do not prevent a match, and the tag may stand anywhere in a
  // comma-separated list. A star counts only as the whole value, so "A", * misses.
  const Case cases[] = {
      {"\"E\"", true},       {"W/\"E\"", true},      {" \"E\" ", true},  {"\"A\", \"E\"", true},
      {"\"A\",W/\"E\"", true}, {"*", true},          {" * ", true},      {"\"e\"", false},
      {"E", false},          {"", false},            {",", false},       {"\"A\", *", false},
      {"W/*", false},        {"\"E\"x", false},      {"\"A\"", false},
  };
  for (const Case& c : cases) {
    const std::string h = c.header;
    EXPECT_EQ(webstatic::NoneMatchHits(&h, etag), c.hit) << "[" << c.header << "]";
  }
  // A null pointer stands for a request without the header, which never hits.
  EXPECT_FALSE(webstatic::NoneMatchHits(nullptr, etag));
}

const webstatic::PagePolicy kOwnHeaders{"default-src 'none'", /*headersOnEveryAnswer=*/false};
const webstatic::PagePolicy kServerHeaders{"default-src 'self'", /*headersOnEveryAnswer=*/true};

// The order matters here, since the tests compare whole header lists.
HeaderList Security(const char* csp) {
  return {{"Content-Security-Policy", csp},
          {"X-Content-Type-Options", "nosniff"},
          {"X-Frame-Options", "DENY"},
          {"Referrer-Policy", "no-referrer"},
          {"Cross-Origin-Resource-Policy", "same-origin"}};
}

TEST(StaticFilesTest, AnswersCarryTheValidatorAndThePagesHeadersInOrder) {
  struct Case {
    const webstatic::PagePolicy* page;
    const char* ifNoneMatch;  // null: none
    unsigned status;
  };
  const Case cases[] = {
      {&kOwnHeaders, nullptr, 200},      {&kOwnHeaders, "\"aa11\"", 304},    {&kOwnHeaders, "\"zz\"", 200},
      {&kServerHeaders, nullptr, 200},   {&kServerHeaders, "\"aa11\"", 304}, {&kServerHeaders, "*", 304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page->csp) + " " + (c.ifNoneMatch ? c.ifNoneMatch : "-"));
    Request r{"GET", "/", "", {}};
    if (c.ifNoneMatch != nullptr) r.headers.emplace_back("If-None-Match", c.ifNoneMatch);
    Response res;
    webstatic::ServeAsset(*c.page, kTable[0], r, &res);
    // Built in the order the answer must have: validator and caching first, then the page's
    // headers unless the policy has them on every answer, and Content-Type last. A 304 keeps all
    // but Content-Type and has an empty body.
    HeaderList want = {{"ETag", "\"aa11\""}, {"Cache-Control", "no-cache"}};
    if (!c.page->headersOnEveryAnswer) {
      for (const auto& h : Security(c.page->csp)) want.push_back(h);
    }
    if (c.status == 200) want.emplace_back("Content-Type", "text/html; charset=utf-8");
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.headers, want);
    EXPECT_EQ(res.body, c.status == 200 ? "<p>" : "");
  }
  // Called directly, the helper adds all five headers even for the policy under which ServeAsset
  // leaves them out.
  Response h;
  webstatic::AddSecurityHeaders(kServerHeaders, &h);
  EXPECT_EQ(h.headers, Security("default-src 'self'"));
}

}  // namespace
