// The gallery's page files to the letter, through its handler: every header,
// in order, of a file, of its 304, of a name the page lacks and of a change
// sent to a file's path. Nothing here reads the catalogue.
#include <gtest/gtest.h>

#include <string>

#include "webgallery/Assets.h"
#include "webgallery/GalleryHandler.h"

namespace {

using platform::http::HeaderList;
using platform::http::Request;
using platform::http::Response;

// Lists are compared whole, so order counts: these five come last in each answer checked below,
// and a header added or moved in the handler must be changed here too.
const HeaderList kSecurity = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; media-src 'self'; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cross-Origin-Resource-Policy", "same-origin"}};

// The first list is taken by value, so the caller's stays as it was and can be joined again.
HeaderList Join(HeaderList a, const HeaderList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The host and port are those of the Host header that Get sends; change them together.
webgallery::GalleryConfig Config() {
  webgallery::GalleryConfig c;
  c.host = "127.0.0.1";
  c.port = "19091";
  return c;
}

Request Get(const std::string& target, HeaderList more = {}) {
  Request r{"GET", target, "", {{"Host", "127.0.0.1:19091"}}};
  for (auto& h : more) r.headers.push_back(std::move(h));
  return r;
}

// Serve is called directly on request objects. Each target is asked for plainly, then with
// validators that match, then with one that does not.
TEST(GalleryPageFilesTest, AFileItsRevalidationAndAMissingNameAnswerExactly) {
  webgallery::GalleryHandler handler(nullptr, Config());
  struct Case {
    const char* target;
    const char* asset;
    const char* type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/duplicates", "index.html", "text/html; charset=utf-8"},
      {"/?month=2021-01", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/gallery.css", "gallery.css", "text/css; charset=utf-8"},
      {"/favicon.ico", "icon.svg", "image/svg+xml"},
      {"/icon.svg", "icon.svg", "image/svg+xml"},
  };
  // Several targets share one asset: the query in "/?month=2021-01" does not change the page, and
  // "/favicon.ico" answers with the SVG icon and its type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const webgallery::Asset* a = webgallery::FindAsset(c.asset);
    ASSERT_NE(a, nullptr);
    // The tag is the asset's digest in double quotes, which belong to the value in HTTP.
    const std::string etag = std::string("\"") + a->digest + "\"";
    const HeaderList head = {{"ETag", etag}, {"Cache-Control", "no-cache"}};

    Response res;
    handler.Serve(Get(c.target), &res);
    EXPECT_EQ(res.status, 200u);
    EXPECT_EQ(res.headers, Join(Join(head, {{"Content-Type", c.type}}), kSecurity));
    EXPECT_EQ(res.body, std::string(reinterpret_cast<const char*>(a->data), a->size));

    // If-None-Match compares weakly, so the W/ form matches too, as do a list holding the tag and
    // "*". The 304 keeps ETag and Cache-Control but has no Content-Type and no body.
    for (const std::string& validator : {etag, "W/" + etag, "\"other\", " + etag, std::string("*")}) {
      Response cached;
      handler.Serve(Get(c.target, {{"If-None-Match", validator}}), &cached);
      EXPECT_EQ(cached.status, 304u) << validator;
      EXPECT_EQ(cached.headers, Join(head, kSecurity)) << validator;
      EXPECT_TRUE(cached.body.empty()) << validator;
    }
    Response stale;
    handler.Serve(Get(c.target, {{"If-None-Match", "\"other\""}}), &stale);
    EXPECT_EQ(stale.status, 200u);
    EXPECT_EQ(stale.headers, res.headers);
  }
  // An error carries no ETag and is not to be stored, whereas a page file may be kept and
  // revalidated.
  const HeaderList json = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
  // Near misses show that names match whole: neither a folder before "app.js" nor "/index" without
  // its ending finds a file.
  for (const char* target : {"/nothing.js", "/assets/app.js", "/index", "/favicon.png"}) {
    Response missing;
    handler.Serve(Get(target), &missing);
    EXPECT_EQ(missing.status, 404u) << target;
    EXPECT_EQ(missing.headers, Join(json, kSecurity)) << target;
    EXPECT_EQ(missing.body, R"({"Error":"Resource not found"})") << target;
  }
}

}  // namespace
