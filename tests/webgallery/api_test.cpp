// The gallery over the wire: every refusal rule as a request that must be
// refused and changes nothing; the security headers on every answer and no
// CORS header ever; the owner-only admission; the page's own files; the
// listing, one file, its thumbnail and original with lengths, types,
// validators, caching and ranges; missing files; every change the page
// makes; pairing and the paired devices.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "platform/net/PeerOwner.h"
#include "webgallery/GalleryEnv.h"

namespace {

using gallerytest::Added;
using gallerytest::GalleryEnv;
using nlohmann::json;
using testutil::HttpAnswer;

// Parses without exceptions. A body that is no JSON becomes a discarded value, for which
// contains() is false, so the test fails at its expectation and not by a throw.
json Body(const HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

// Counts in the catalogue itself and not through the gallery, so a request that was answered with
// a refusal but still wrote a row is noticed.
int64_t LabelCount(GalleryEnv& g) { return g.env.cat.QueryInt("SELECT COUNT(*) FROM FileLabel"); }

// Header names are looked up in lower case. A missing header is read as the empty text, so the
// expectation fails with a message where at() would throw. In the last loop rfind from position 0
// is a test for a prefix: 0 means that the name starts with it.
void ExpectSecurityHeaders(const HttpAnswer& a, const std::string& what) {
  SCOPED_TRACE(what);
  const std::string csp = a.headers.count("content-security-policy") ? a.headers.at("content-security-policy") : "";
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
  EXPECT_EQ(a.headers.count("x-content-type-options") ? a.headers.at("x-content-type-options") : "", "nosniff");
  for (const auto& [name, value] : a.headers) EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
}

// The requests are raw texts put together from shared parts, so a case can leave out or change one
// part and keep the others right. Only then does the status tell which rule refused it.
TEST(GalleryRefusalTest, EveryRuleRefusesAChangeThatBreaksItAndNothingChanges) {
  GalleryEnv g;
  const std::string body = R"({"name":"Holiday"})";
  const std::string host = "Host: " + g.host() + "\r\n";
  // Ends the headers and carries the body, so it has to come last in a request. The length must
  // match the body exactly: {"name":"Holiday"} is 18 bytes.
  const std::string len = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string marks = "X-VL-Request: 1\r\nOrigin: " + g.origin() + "\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* name;
    std::string text;
    // 421 stands for a wrong or absent Host, 403 for a request whose method, marks or origin are
    // not the page's, and 405 for a GET where only a change is taken.
    int status;
  };
  // HTTP/1.1 requires a Host header, so the case without one is written as HTTP/1.0, where leaving
  // it out is valid; it must still be answered 421.
  const Case cases[] = {
      {"a rebound host name", "POST /api/labels HTTP/1.1\r\nHost: evil.example:" + std::to_string(g.port()) + "\r\n" + marks + len, 421},
      {"no Host", "POST /api/labels HTTP/1.0\r\n" + marks + len, 421},
      {"no marker header", "POST /api/labels HTTP/1.1\r\n" + host + "Origin: " + g.origin() +
                               "\r\nContent-Type: application/json\r\n" + len, 403},
      {"another site's Origin", "POST /api/labels HTTP/1.1\r\n" + host +
                                    "X-VL-Request: 1\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\n" + len, 403},
      {"no Origin", "POST /api/labels HTTP/1.1\r\n" + host + "X-VL-Request: 1\r\nContent-Type: application/json\r\n" + len, 403},
      {"a form body", "POST /api/labels HTTP/1.1\r\n" + host + "X-VL-Request: 1\r\nOrigin: " + g.origin() +
                          "\r\nContent-Type: text/plain\r\n" + len, 403},
      {"PUT", "PUT /api/labels HTTP/1.1\r\n" + host + marks + len, 403},
      {"a CORS preflight", "OPTIONS /api/labels HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n"
                               "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-vl-request\r\n"
                               "Content-Length: 0\r\n\r\n", 403},
      {"a cross-site request with every mark", "POST /api/labels HTTP/1.1\r\n" + host + marks +
                                                   "Sec-Fetch-Site: cross-site\r\n" + len, 403},
      {"a change by GET", "GET /api/labels HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405},
  };
  // The catalogue may hold labels from the start, so the count is compared with this one and not
  // with zero.
  const int64_t before = LabelCount(g);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const HttpAnswer a = g.Send(k.text);
    EXPECT_EQ(a.status, k.status) << a.body;
    EXPECT_TRUE(Body(a).contains("Error")) << a.body;
    ExpectSecurityHeaders(a, k.name);
  }
  EXPECT_EQ(LabelCount(g), before);
  // The same change as the page sends it goes through.
  const HttpAnswer ok = g.Post("/api/labels", body);
  // Shows that the shared body and marks are right, so the refusals above come from the rule each
  // case breaks and not from a mistake in the common parts.
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(LabelCount(g), before + 1);
}

// The page's reads carry no marker and no Origin, yet the rules for host and site hold for them as
// well. Each refused body is searched for the file's bytes, since a right status alone would not
// show that the content was held back.
TEST(GalleryRefusalTest, ReadsByAnotherHostOrSiteAreRefused) {
  GalleryEnv g;
  const Added a = g.AddFile("a.jpg", "JPEGDATA", "2021-01-01 00:00:00", "PNGDATA");
  const std::string target = "/api/files/" + std::to_string(a.id) + "/original";
  struct Case {
    const char* name;
    std::string text;
    int status;
  };
  // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and name another file, so it has to
  // be answered 404. The encoded %2F stands for a slash inside the place of the id.
  const Case cases[] = {
      {"a rebound name", "GET " + target + " HTTP/1.1\r\nHost: attacker.example\r\n\r\n", 421},
      {"the right name on another port", "GET " + target + " HTTP/1.1\r\nHost: localhost:1\r\n\r\n", 421},
      {"an image embedded by another site", "GET " + target + " HTTP/1.1\r\nHost: " + g.host() +
                                                "\r\nSec-Fetch-Site: cross-site\r\n\r\n", 403},
      {"a path instead of an id", "GET /api/files/..%2F..%2Fetc%2Fpasswd/original HTTP/1.1\r\nHost: " + g.host() + "\r\n\r\n", 404},
      {"a path in the page's files", "GET /../../etc/passwd HTTP/1.1\r\nHost: " + g.host() + "\r\n\r\n", 404},
      {"a path-like asset name", "GET /assets/../index.html HTTP/1.1\r\nHost: " + g.host() + "\r\n\r\n", 404},
      {"an id past 32 bits", "GET /api/files/4294967297/original HTTP/1.1\r\nHost: " + g.host() + "\r\n\r\n", 404},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const HttpAnswer r = g.Send(k.text);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.body.find("JPEGDATA"), std::string::npos);
    ExpectSecurityHeaders(r, k.name);
  }
  // The same target asked as the page does gives the file, so the refusals are not due to a wrong
  // address or a missing original.
  EXPECT_EQ(g.Get(target).body, "JPEGDATA");
}

// A lookup that names another user as the peer's owner, and one that fails.
Error OtherUser(const platform::net::TcpEnds&, uid_t* uid) {
  *uid = 4242;
  // The lookup itself succeeds; it is the uid, 4242 against the policy's 1000, that must keep the
  // peer out.
  return Error();
}
// Leaves the uid unset, so the gate has to decide by the error alone and must refuse when the
// owner is unknown.
Error NoOwner(const platform::net::TcpEnds&, uid_t*) { return Error("no such socket"); }
// Gives the policy's own uid, a fixed 1000, so the result does not depend on the user who runs the
// test.
Error ThisUser(const platform::net::TcpEnds&, uid_t* uid) {
  *uid = 1000;
  return Error();
}

// The gate is handed to the server as its admission check. A refused peer gets no HTTP answer at
// all, not even an error status, which is why this test looks at the connection and not at a
// status.
TEST(GalleryRefusalTest, PeersOfAnotherUserAreClosedUnanswered) {
  platform::net::PeerPolicy policy;
  policy.service_uid = 1000;
  struct Case {
    const char* name;
    platform::net::PeerGate::Lookup lookup;
    bool served;
  };
  for (const Case& k : {Case{"another user", OtherUser, false}, Case{"no owner found", NoOwner, false},
                        Case{"the service's user", ThisUser, true}}) {
    SCOPED_TRACE(k.name);
    // Must be declared before the gallery, whose server keeps a reference to it through the
    // lambda. Locals are destroyed in reverse order, so the server is gone before the gate.
    platform::net::PeerGate gate("web gallery", policy, k.lookup);
    GalleryEnv g([&gate](int fd, const sockaddr_in&) { return gate.Admit(fd); });
    // Uses a client of its own because g.Send expects an answer and would itself fail in the
    // refused cases.
    testutil::HttpTestClient c(g.port());
    ASSERT_TRUE(c.Send(g.PageRequest("GET", "/api/devices")));
    HttpAnswer a;
    EXPECT_EQ(c.Read(&a, 3000), k.served);
    // A failed read could also mean a server that is merely silent; waiting for the close tells
    // the two apart.
    if (!k.served) { EXPECT_TRUE(c.WaitClosed(3000)); }
  }
}

TEST(GalleryPageTest, PageFilesAreServedWithTheirTypesAndNoInlineScript) {
  GalleryEnv g;
  struct Case {
    const char* target;
    const char* type;
  };
  for (const Case& k : {Case{"/", "text/html; charset=utf-8"}, Case{"/app.js", "text/javascript; charset=utf-8"},
                        Case{"/gallery.css", "text/css; charset=utf-8"}, Case{"/icon.svg", "image/svg+xml"}}) {
    SCOPED_TRACE(k.target);
    HttpAnswer a = g.Get(k.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-type"], k.type);
    // The next request sends this validator back and must get 304, so an empty one would make that
    // check worthless.
    EXPECT_FALSE(a.headers["etag"].empty());
    ExpectSecurityHeaders(a, k.target);
    EXPECT_EQ(g.Get(k.target, "If-None-Match: " + a.headers["etag"] + "\r\n").status, 304);
  }
  // The policy allows no inline script: every script is a file of the page,
  // and no element carries an event handler attribute or a style.
  const std::string html = g.Get("/").body;
  // Captures the attributes of each opening script tag. An inline script has no src there and
  // fails the check for one that starts with a slash.
  const std::regex script("<script([^>]*)>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    EXPECT_NE((*it)[1].str().find("src=\"/"), std::string::npos) << (*it)[0];
  }
  // The blank at the front of the pattern keeps an attribute such as content= from being taken for
  // a handler because of the "on" inside it.
  EXPECT_FALSE(std::regex_search(html, std::regex("\\son[a-z]+=", std::regex::icase)));
  EXPECT_FALSE(std::regex_search(html, std::regex("\\sstyle=", std::regex::icase)));
  // Any absolute address in the text fails here, even one that loads nothing, such as an XML
  // namespace in an inline picture.
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  EXPECT_EQ(g.Get("/nothing.js").status, 404);
}

TEST(GalleryFilesTest, OriginalsAndThumbnailsCarryLengthTypeValidatorsAndRanges) {
  GalleryEnv g;
  std::string video(300000, 'v');
  // Byte i is the digit i % 10, so a range that starts one byte off gives another body: bytes
  // 150000 to 150009 must read 0123456789.
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>('0' + i % 10);
  const Added photo = g.AddFile("p.jpg", "JPEG-BYTES", "2021-01-02 00:00:00", "THUMB-PNG");
  const Added clip = g.AddFile("clip.mp4", video, "2021-01-03 00:00:00", "", 113);
  // The row keeps the default FileTypeId 2, the same as the photo's, so the different content type
  // expected below cannot come from that id.
  const Added raw = g.AddFile("shot.cr2", "RAW-BYTES", "2021-01-04 00:00:00", "RAWTHUMB");
  const std::string p = "/api/files/" + std::to_string(photo.id);
  const std::string v = "/api/files/" + std::to_string(clip.id) + "/original";

  HttpAnswer a = g.Get(p + "/original");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "JPEG-BYTES");
  EXPECT_EQ(a.headers["content-type"], "image/jpeg");
  EXPECT_EQ(a.headers["content-length"], "10");
  EXPECT_EQ(a.headers["accept-ranges"], "bytes");
  // The validator holds the MD5 written in the catalogue row, which AddFile makes up; it is not a
  // digest of the bytes.
  EXPECT_NE(a.headers["etag"].find(photo.md5), std::string::npos);
  // no-cache lets the browser keep a copy but makes it ask before each use, so the validator is
  // sent; private keeps the file out of shared caches.
  EXPECT_EQ(a.headers["cache-control"], "private, no-cache");
  EXPECT_EQ(a.headers.count("content-disposition"), 0u);
  ExpectSecurityHeaders(a, "original");
  EXPECT_EQ(g.Get(p + "/original", "If-None-Match: " + a.headers["etag"] + "\r\n").status, 304);
  // A changed file on the disk gets another validator.
  testutil::WriteFile(photo.original, "JPEG-BYTES-EDITED");
  // The row still holds the old MD5, so the validator must also depend on the file as it is on the
  // disk. Otherwise the old tag would match and the browser would keep showing the bytes from
  // before the edit.
  const HttpAnswer edited = g.Get(p + "/original", "If-None-Match: " + a.headers["etag"] + "\r\n");
  EXPECT_EQ(edited.status, 200);
  EXPECT_EQ(edited.body, "JPEG-BYTES-EDITED");

  a = g.Get(p + "/thumb?v=" + photo.md5);
  EXPECT_EQ(a.body, "THUMB-PNG");
  EXPECT_EQ(a.headers["content-type"], "image/png");
  // With the MD5 in its address a thumbnail can be kept for 31536000 seconds, 365 days, because
  // other content gets another address. Without v the address stays the same whatever the content,
  // so the browser has to ask again.
  EXPECT_EQ(a.headers["cache-control"], "private, max-age=31536000, immutable");
  EXPECT_EQ(g.Get(p + "/thumb").headers["cache-control"], "private, no-cache");

  // The video seeks: ranges as a player asks them.
  struct Range {
    const char* header;
    int status;
    std::string body;
    std::string contentRange;
  };
  // Both ends of a range are inclusive, so 150000-150009 is ten bytes. A range of -5 means the
  // last five, from 300000 - 5 = 299995. A start at 300000 is one past the last byte, so it gets
  // 416 with just the length.
  const Range ranges[] = {
      {"bytes=0-", 206, video, "bytes 0-299999/300000"},
      {"bytes=150000-150009", 206, video.substr(150000, 10), "bytes 150000-150009/300000"},
      {"bytes=-5", 206, video.substr(299995), "bytes 299995-299999/300000"},
      {"bytes=300000-", 416, "", "bytes */300000"},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.header);
    a = g.Get(v, std::string("Range: ") + r.header + "\r\n");
    EXPECT_EQ(a.status, r.status);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not up to 300000 bytes of
    // body.
    EXPECT_TRUE(a.body == r.body) << a.body.size();
    EXPECT_EQ(a.headers["content-range"], r.contentRange);
    if (r.status == 206) {
      EXPECT_EQ(a.headers["content-length"], std::to_string(r.body.size()));
      EXPECT_EQ(a.headers["content-type"], "video/mp4");
    }
  }
  // A raw photo is only ever saved, and so is any file asked for as a download.
  a = g.Get("/api/files/" + std::to_string(raw.id) + "/original");
  EXPECT_EQ(a.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(a.headers["content-disposition"].rfind("attachment;", 0), 0u);
  // Without the parameter this photo has no Content-Disposition, as checked above; download=1
  // alone turns it into a saved file with its own name.
  EXPECT_NE(g.Get(p + "/original?download=1").headers["content-disposition"].find("filename=\"p.jpg\""), std::string::npos);
}

// Covers different ways to have nothing to serve: files deleted after they were catalogued, a row
// without a thumbnail, an id without a row, and a duplicate report that was not made.
TEST(GalleryFilesTest, MissingFilesAnswer404WithAJsonError) {
  GalleryEnv g;
  const Added gone = g.AddFile("gone.jpg", "X", "2021-01-01 00:00:00", "T");
  const Added bare = g.AddFile("bare.jpg", "X", "2021-01-01 00:00:00");
  // Asserted, since a file that could not be removed would still be served and the loop would test
  // nothing.
  ASSERT_EQ(std::remove(gone.original.c_str()), 0);
  ASSERT_EQ(std::remove(gone.thumb.c_str()), 0);
  testutil::Run({"mkdir", "-p", bare.original + ".d"});
  const std::string id = std::to_string(gone.id);
  for (const std::string& target : {"/api/files/" + id + "/original", "/api/files/" + id + "/thumb",
                                    "/api/files/" + std::to_string(bare.id) + "/thumb", std::string("/api/files/9999/original"),
                                    std::string("/api/duplicates")}) {
    SCOPED_TRACE(target);
    HttpAnswer a = g.Get(target);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.headers["content-type"], "application/json; charset=utf-8");
    EXPECT_TRUE(Body(a).contains("Error"));
  }
}

// An original is opened from its root path without following a link below
// it: a folder or the file swapped for a link after the import answers 404,
// and never with what the link names (as original, video or download).
TEST(GalleryFilesTest, LinksSwappedInBelowTheRootAreNotServed) {
  GalleryEnv g;
  const Added inFolder = g.AddFile("swap/sub/b.jpg", "THE-B", "2021-01-01 00:00:00");
  const Added clip = g.AddFile("c.mp4", "THE-CLIP", "2021-01-01 00:00:00", "", 113);
  const Added kept = g.AddFile("kept/k.jpg", "THE-K", "2021-01-01 00:00:00");
  // Lies beside the media folder and so outside the root that the rows are relative to; its files
  // bear the names of the swapped ones but other bytes.
  const std::string other = g.fs_root + "/../other";
  testutil::WriteFile(other + "/b.jpg", "ANOTHER-B");
  testutil::WriteFile(other + "/c.mp4", "ANOTHER-CLIP");
  const std::string b = "/api/files/" + std::to_string(inFolder.id) + "/original";
  const std::string c = "/api/files/" + std::to_string(clip.id) + "/original";
  // Served before the swap, so the 404 that follows is due to the link and not to a wrong row or
  // path.
  ASSERT_EQ(g.Get(b).body, "THE-B");
  std::filesystem::rename(g.fs_root + "/swap/sub", g.fs_root + "/swap/sub-away");
  // Here a folder in the middle of the path becomes the link. The b.jpg behind it is an ordinary
  // file, so a check of the last part of the path alone would let it through.
  ASSERT_EQ(symlink(other.c_str(), (g.fs_root + "/swap/sub").c_str()), 0);
  std::filesystem::rename(g.fs_root + "/c.mp4", g.fs_root + "/c-away.mp4");
  ASSERT_EQ(symlink((other + "/c.mp4").c_str(), (g.fs_root + "/c.mp4").c_str()), 0);
  for (const std::string& target : {b, b + "?download=1", c, c + "?download=1"}) {
    SCOPED_TRACE(target);
    // The clip is asked once with a range, as a player does, so partial answers are held to the
    // same rule as whole files and downloads.
    const HttpAnswer a = g.Get(target, target == c ? "Range: bytes=0-\r\n" : "");
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body.find("ANOTHER"), std::string::npos);
  }
  // A file below an untouched folder is still served, so the rule refuses links and not subfolders
  // as such.
  EXPECT_EQ(g.Get("/api/files/" + std::to_string(kept.id) + "/original").body, "THE-K");
}

TEST(GalleryApiTest, ListingPagesFiltersAndTheViewersRecord) {
  GalleryEnv g;
  std::vector<int64_t> ids;
  // i % 3 picks the month and i the second, so no two times are equal. i = 23 gives 2021-03-10
  // 10:00:23, the newest; January gets nine files, February and March eight each.
  for (int i = 0; i < 25; ++i) {
    ids.push_back(g.AddFile("f" + std::to_string(i) + ".jpg", "x", "2021-0" + std::to_string(1 + i % 3) + "-10 10:00:" +
                                 (i < 10 ? "0" : "") + std::to_string(i), "t").id);
  }
  // Every page by the cursor the answer gives.
  std::vector<int64_t> seen;
  std::string target = "/api/files?limit=10";
  // 25 files in tens take three pages. The bound ends the loop if a cursor keeps leading on, and
  // the counts below then fail.
  for (int pages = 0; pages < 10; ++pages) {
    const json page = Body(g.Get(target));
    ASSERT_TRUE(page.contains("files")) << page.dump();
    for (const json& f : page["files"]) seen.push_back(f["id"].get<int64_t>());
    if (page["next"].is_null()) break;
    // The cursor is a time and an id, both passed back as they came. The time holds a blank, which
    // would end the target in a request line, so it is sent as %20.
    target = "/api/files?limit=10&ct=" + std::regex_replace(page["next"]["ct"].get<std::string>(), std::regex(" "), "%20") +
             "&cid=" + std::to_string(page["next"]["cid"].get<int64_t>());
  }
  // The two counts belong together: 25 entries with 25 different ids means that no file was left
  // out or listed twice at a page's edge.
  EXPECT_EQ(seen.size(), 25u);
  EXPECT_EQ(std::set<int64_t>(seen.begin(), seen.end()).size(), 25u);
  const json first = Body(g.Get("/api/files?limit=1"))["files"][0];
  EXPECT_EQ(first["time"], "2021-03-10 10:00:23");
  EXPECT_EQ(first["kind"], "image");
  EXPECT_EQ(first["thumb"].get<std::string>().rfind("/api/files/" + std::to_string(first["id"].get<int64_t>()) + "/thumb?v=", 0), 0u);

  // A month: both ends inclusive.
  EXPECT_EQ(Body(g.Get("/api/files?from=2021-02-01&to=2021-02-28"))["files"].size(), 8u);
  // A value that is malformed or out of range must be refused, since a listing that ignored it
  // would look like a right answer to another question.
  for (const char* bad : {"/api/files?from=yesterday", "/api/files?limit=0", "/api/files?limit=5000",
                          "/api/files?labels=1,x", "/api/files?cid=abc"}) {
    EXPECT_EQ(g.Get(bad).status, 400) << bad;
  }

  // A label filters the listing; the viewer's record names it.
  const json label = Body(g.Post("/api/labels", R"({"name":"Beach"})"));
  const int64_t beach = label["id"].get<int64_t>();
  ASSERT_GT(beach, 0);
  EXPECT_EQ(g.Post("/api/selection", json{{"action", "label"}, {"ids", {ids[0], ids[4]}}, {"label", beach}}.dump()).status, 200);
  const json filtered = Body(g.Get("/api/files?labels=" + std::to_string(beach)));
  ASSERT_EQ(filtered["files"].size(), 2u);
  const json record = Body(g.Get("/api/files/" + std::to_string(ids[4])));
  EXPECT_EQ(record["labels"][0]["name"], "Beach");
  EXPECT_EQ(record["kind"], "image");
  EXPECT_EQ(record["original"], "/api/files/" + std::to_string(ids[4]) + "/original");
  const json overview = Body(g.Get("/api/overview"));
  EXPECT_EQ(overview["labels"][0]["name"], "Beach");
  EXPECT_EQ(overview["labels"][0]["count"], 2);
  // Months come newest first, as the files do; March holds the eight files with i = 2, 5, 8 and so
  // on up to 23.
  EXPECT_EQ(overview["months"][0]["month"], "2021-03");
  EXPECT_EQ(overview["months"][0]["count"], 8);
  EXPECT_EQ(overview["bin"], 0);
}

TEST(GalleryApiTest, ChangesThePageMakes) {
  GalleryEnv g;
  const Added a = g.AddFile("a.jpg", "AAAA", "2021-01-01 00:00:00", "TA");
  const Added b = g.AddFile("b.jpg", "BBBB", "2021-01-02 00:00:00", "TB");
  // Counts the files of one listing answer; with an empty query that is what lies outside the bin.
  auto count = [&](const std::string& q) { return Body(g.Get("/api/files" + q))["files"].size(); };

  // Labels: add, rename, link, unlink, delete; system labels stay.
  const int64_t id = Body(g.Post("/api/labels", R"({"name":"  Trip  "})"))["id"].get<int64_t>();
  // The blanks around the name are cut before it is stored, which only the catalogue's own text
  // can show.
  EXPECT_EQ(g.env.cat.QueryText("SELECT LabelName FROM FileLabel WHERE FileLabelId=?", {id}), "Trip");
  EXPECT_EQ(g.Post("/api/labels/" + std::to_string(id), R"({"name":"Trip 2021"})").status, 200);
  EXPECT_EQ(g.env.cat.QueryText("SELECT LabelName FROM FileLabel WHERE FileLabelId=?", {id}), "Trip 2021");
  const std::string sel = json{{"ids", {a.id, b.id}}, {"label", id}}.dump();
  // Sends one action for both files. update() lays the extra keys over the common body, so a call
  // adds just its label or confirm.
  auto act = [&](const std::string& action, json extra = json::object()) {
    json body = json{{"action", action}, {"ids", {a.id, b.id}}};
    body.update(extra);
    return g.Post("/api/selection", body.dump());
  };
  EXPECT_EQ(act("label", {{"label", id}}).status, 200);
  EXPECT_EQ(count("?labels=" + std::to_string(id)), 2u);
  EXPECT_EQ(act("unlabel", {{"label", id}}).status, 200);
  EXPECT_EQ(count("?labels=" + std::to_string(id)), 0u);
  // An empty name, a number, a missing key, an array and plain text each get 400, so neither a
  // wrong type nor a broken body is taken for a default.
  for (const char* bad : {R"({"name":""})", R"({"name":7})", R"({})", "[1]", "not json"}) {
    EXPECT_EQ(g.Post("/api/labels", bad).status, 400) << bad;
  }
  // The page cannot delete system labels; they are answered 404, as if there were no such label.
  for (int64_t system : {0, 100000000, 200000000, 200100000}) {
    EXPECT_EQ(g.Post("/api/labels/" + std::to_string(system) + "/delete", "{}").status, 404) << system;
  }
  EXPECT_EQ(g.Post("/api/labels/" + std::to_string(id) + "/delete", "{}").status, 200);
  EXPECT_EQ(g.env.cat.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId=?", {id}), 0);

  // Title and note.
  EXPECT_EQ(g.Post("/api/files/" + std::to_string(a.id) + "/detail", R"({"title":"Sunset","note":"From the pier"})").status, 200);
  const json rec = Body(g.Get("/api/files/" + std::to_string(a.id)));
  EXPECT_EQ(rec["title"], "Sunset");
  EXPECT_EQ(rec["note"], "From the pier");
  // Title and note are set together. One without the other is refused, so the note is not cleared
  // by a request that forgot it.
  EXPECT_EQ(g.Post("/api/files/" + std::to_string(a.id) + "/detail", R"({"title":"x"})").status, 400);

  // The recycle bin: trash, restore, and deleting for good only when confirmed.
  EXPECT_EQ(act("trash").status, 200);
  // Trashed files leave the plain listing but are still found with bin=1, and restoring them needs
  // nothing but their ids.
  EXPECT_EQ(count(""), 0u);
  EXPECT_EQ(count("?bin=1"), 2u);
  EXPECT_EQ(Body(g.Get("/api/overview"))["bin"], 2);
  EXPECT_EQ(act("restore").status, 200);
  EXPECT_EQ(count(""), 2u);
  // confirm has to be the JSON value true: leaving it out and sending the text "yes" are both
  // refused, and the original is still on the disk afterwards.
  EXPECT_EQ(act("delete").status, 400);
  EXPECT_EQ(act("delete", {{"confirm", "yes"}}).status, 400);
  EXPECT_TRUE(testutil::Exists(a.original));
  // A listed file's thumbnail is served from the place the listing noted,
  // until the file is deleted.
  const std::string thumb = Body(g.Get("/api/files"))["files"][0]["thumb"].get<std::string>();
  // The listing is newest first, so its first entry is b.jpg of 2021-01-02 and the bytes are TB.
  EXPECT_EQ(g.Get(thumb).body, "TB");
  EXPECT_EQ(act("delete", {{"confirm", true}}).status, 200);
  EXPECT_EQ(g.Get(thumb).status, 404);
  EXPECT_EQ(count(""), 0u);
  EXPECT_FALSE(testutil::Exists(a.original));
  EXPECT_FALSE(testutil::Exists(b.thumb));
  // Unknown ids are reported, not guessed at.
  EXPECT_EQ(Body(act("trash"))["missing"].size(), 2u);
  for (const std::string& bad : {json{{"action", "trash"}, {"ids", json::array()}}.dump(),
                                 json{{"action", "trash"}, {"ids", {"1"}}}.dump(),
                                 json{{"action", "burn"}, {"ids", {1}}}.dump(),
                                 json{{"action", "label"}, {"ids", {1}}, {"label", 200100000}}.dump()}) {
    // Refused as a whole: an empty list of ids, an id given as text, an unknown action, and a
    // system label put on files by hand.
    EXPECT_EQ(g.Post("/api/selection", bad).status, 400) << bad;
  }
}

// A row that names a thumbnail that could not be made stays as written; the
// listing and the viewer's record say that its file does not exist, and the
// page is never sent there for it.
TEST(GalleryApiTest, TheListingSaysWhetherEachThumbnailExists) {
  GalleryEnv g;
  const Added made = g.AddFile("made.jpg", "x", "2021-01-03 00:00:00", "T");
  const Added notMade = g.AddFile("not-made.jpg", "x", "2021-01-02 00:00:00", "T");
  const Added none = g.AddFile("song.mp3", "x", "2021-01-01 00:00:00");
  // An audio file's row names the thumbnail folder itself: no thumbnail.
  const Added sound = g.AddFile("sound.mp3", "x", "2020-12-31 00:00:00", "", 201);
  // The row keeps naming this thumbnail while its file is gone, which is the state of one that
  // could not be made.
  ASSERT_EQ(std::remove(notMade.thumb.c_str()), 0);
  std::map<std::string, json> cards;
  // Entries are stored by file name, so a second call overwrites the first one's and the later
  // checks see the new state.
  auto list = [&] {
    const json page = Body(g.Get("/api/files"));
    for (const json& f : page["files"]) cards[f["name"].get<std::string>()] = f;
  };
  list();
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards["made.jpg"]["thumbExists"], true);
  EXPECT_TRUE(cards["made.jpg"]["thumb"].is_string());
  // The address is still given although nothing is there, so whoever uses it has to look at
  // thumbExists first; a row without a thumbnail has null instead.
  EXPECT_EQ(cards["not-made.jpg"]["thumbExists"], false);
  EXPECT_TRUE(cards["not-made.jpg"]["thumb"].is_string()) << "the row names its thumbnail as written";
  EXPECT_EQ(cards["song.mp3"]["thumbExists"], false);
  EXPECT_TRUE(cards["song.mp3"]["thumb"].is_null());
  EXPECT_EQ(cards["sound.mp3"]["media"], "audio");
  EXPECT_TRUE(cards["sound.mp3"]["thumb"].is_null());
  const json soundRecord = Body(g.Get("/api/files/" + std::to_string(sound.id)));
  EXPECT_TRUE(soundRecord["thumb"].is_null()) << soundRecord.dump();
  EXPECT_EQ(soundRecord["thumbExists"], false);
  EXPECT_EQ(g.Get("/api/files/" + std::to_string(sound.id) + "/thumb").status, 404);
  EXPECT_EQ(Body(g.Get("/api/files/" + std::to_string(made.id)))["thumbExists"], true);
  EXPECT_EQ(Body(g.Get("/api/files/" + std::to_string(notMade.id)))["thumbExists"], false);
  // The viewer's record says where a file is not found, in place of a failed download.
  EXPECT_TRUE(Body(g.Get("/api/files/" + std::to_string(made.id)))["notFoundAt"].is_null());
  ASSERT_EQ(std::remove(none.original.c_str()), 0);
  // The record gives the full path once the original is gone; for a file that is present the same
  // field is null.
  EXPECT_EQ(Body(g.Get("/api/files/" + std::to_string(none.id)))["notFoundAt"], none.original);
  EXPECT_EQ(g.Get(cards["not-made.jpg"]["thumb"].get<std::string>()).status, 404);
  // Made later (the next import): the next listing says so and serves it.
  testutil::WriteFile(notMade.thumb, "T2");
  list();
  EXPECT_EQ(cards["not-made.jpg"]["thumbExists"], true);
  // The file alone was written and the row left as it was, so neither the listing nor the
  // thumbnail request may remember that it was once missing.
  EXPECT_EQ(g.Get(cards["not-made.jpg"]["thumb"].get<std::string>()).body, "T2");
}

TEST(GalleryApiTest, ImportPairingAndDevices) {
  GalleryEnv g;
  // The engine of this handler was never set up: an import cannot start, and
  // says so; a relative folder is refused before it is tried.
  EXPECT_EQ(g.Post("/api/import", R"({"path":"photos"})").status, 400);
  // An absolute folder passes the check of the path, so this refusal comes from the start of the
  // import itself.
  EXPECT_EQ(g.Post("/api/import", R"({"path":"/nowhere"})").status, 400);
  // Two refused requests must leave the state of a handler that has run no import: nothing
  // running, nothing counted, no error kept.
  const json state = Body(g.Get("/api/import"));
  EXPECT_EQ(state["running"], false);
  EXPECT_EQ(state["total"], 0);
  EXPECT_EQ(state["stopped"], false);
  EXPECT_EQ(state["thumbnailsNotMade"], 0);
  EXPECT_EQ(state["firstThumbnailFailure"], "");
  EXPECT_EQ(state["outcome"]["skipped"], 0);  // what the last run went past
  EXPECT_EQ(state["outcome"]["skippedPaths"], json::array());
  EXPECT_EQ(state["outcome"]["error"], "");

  const json pair = Body(g.Post("/api/pairing", "{}"));
  const std::string text = pair["text"].get<std::string>();
  EXPECT_EQ(text.rfind("V:1;IP:", 0), 0u) << text;
  EXPECT_NE(text.find(";PORT:1012;RCODE:"), std::string::npos) << text;
  // The gallery of these tests draws no real code; its qrSvg writes the text into the desc
  // element, so the picture can be searched for what it encodes.
  EXPECT_NE(pair["svg"].get<std::string>().find(text), std::string::npos);
  // The browser's code beside the app's: one link per address of the text.
  const std::string code = text.substr(text.find("RCODE:") + 6, 32);
  const std::string ips = text.substr(7, text.find(";PORT") - 7);
  // There is one address more than there are separators, but an empty list would then count as
  // one. A machine without a usable address must give no link.
  const size_t addresses = ips.empty() ? 0 : 1 + std::count(ips.begin(), ips.end(), '|');
  ASSERT_EQ(pair["browser"].size(), addresses) << pair.dump();
  for (const json& b : pair["browser"]) {
    const std::string link = b["link"].get<std::string>();
    EXPECT_EQ(link.rfind("http://", 0), 0u) << link;
    const std::string end = ":1012/#code=" + code;
    // Has to stop the test here: with a shorter link the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GT(link.size(), end.size()) << link;
    EXPECT_EQ(link.substr(link.size() - end.size()), end) << link;
    EXPECT_NE(b["svg"].get<std::string>().find(link), std::string::npos);
  }
  EXPECT_NE(Body(g.Post("/api/pairing", "{}"))["text"], text);  // each request makes a new code
  // Asking for a pairing makes a new code, so it counts as a change and is refused by GET.
  EXPECT_EQ(g.Get("/api/pairing").status, 405);

  // UpdateLoginInfo returns an Error, which is true on failure, hence the assertion of false.
  ASSERT_FALSE(g.env.db.UpdateLoginInfo({"Pixel", "dev-1", "SECRET-CODE", "2024-01-01 08:00:00", 0, 0}));
  const HttpAnswer devices = g.Get("/api/devices");
  EXPECT_EQ(Body(devices)["devices"][0]["name"], "Pixel");
  // Searches the whole body and not one field, so the device's code is found under whatever key it
  // might appear.
  EXPECT_EQ(devices.body.find("SECRET-CODE"), std::string::npos);
}

}  // namespace
