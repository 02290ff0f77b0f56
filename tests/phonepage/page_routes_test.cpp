// The phone's page beside the device link's JSON routes: which targets it
// answers, with which headers, and that the link's routes answer exactly as
// without it, through the link's own server.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "phonepage/Assets.h"
#include "phonepage/PhonePage.h"
#include "restapi/LinkFixture.h"
#include "restapi/LinkFront.h"
#include "support/HttpTestClient.h"

namespace {

using platform::http::Request;
using platform::http::Response;

// Returns the first value under exactly this spelling of the name, or an empty string if there is
// none, so a missing header fails a comparison with the expected text.
std::string HeaderOf(const Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "";
}

TEST(PhonePageTest, AnswersItsFilesAndLeavesEveryOtherTargetToTheRoutes) {
  struct Case {
    const char* method;
    const char* target;
    const char* asset;  // null: not the page's
  };
  // The method is matched without regard to case and a query string is ignored, but only GET is
  // answered. Below /phone/ the rest must be a bare asset name: "../main.js" and "x/main.js" are
  // left to the routes, and so are the same names at the top level.
  const Case cases[] = {
      {"GET", "/", "index.html"},
      {"get", "/", "index.html"},
      {"GET", "/?from=qr", "index.html"},
      {"GET", "/phone/main.js", "main.js"},
      {"GET", "/phone/hash-worker.js", "hash-worker.js"},
      {"GET", "/phone/md5.js", "md5.js"},
      {"GET", "/phone/phone.css", "phone.css"},
      {"GET", "/phone/icon.svg", "icon.svg"},
      {"GET", "/phone/index.html", "index.html"},
      {"POST", "/", nullptr},
      {"HEAD", "/", nullptr},
      {"GET", "/phone/", nullptr},
      {"GET", "/phone", nullptr},
      {"GET", "/phone/nothing.js", nullptr},
      {"GET", "/phone/../main.js", nullptr},
      {"GET", "/phone/x/main.js", nullptr},
      {"GET", "/main.js", nullptr},
      {"GET", "/index.html", nullptr},
      {"GET", "/check", nullptr},
      {"POST", "/auth", nullptr},
  };
  for (const Case& c : cases) {
    Request r{c.method, c.target, "", {}};
    EXPECT_EQ(phonepage::Answers(r), c.asset != nullptr) << c.method << " " << c.target;
    // AssetOf sees only the target, not the method, so its result is checked just for the rows
    // that the page answers. "POST /" has a target the page knows and is still not the page's.
    const phonepage::Asset* a = phonepage::AssetOf(c.target);
    if (c.asset != nullptr) {
      ASSERT_NE(a, nullptr) << c.target;
      EXPECT_STREQ(a->name, c.asset);
    }
  }
}

// Walks the asset table itself, so a newly added file is covered without a new case.
TEST(PhonePageTest, FilesCarryTheirTypeAnETagAndTheStrictHeaders) {
  for (size_t i = 0; i < phonepage::kAssetCount; ++i) {
    const phonepage::Asset& a = phonepage::kAssets[i];
    Response res;
    phonepage::Serve(Request{"GET", std::string("/phone/") + a.name, "", {}}, &res);
    EXPECT_EQ(res.status, 200u) << a.name;
    EXPECT_EQ(res.body, std::string(reinterpret_cast<const char*>(a.data), a.size)) << a.name;
    EXPECT_EQ(HeaderOf(res, "Content-Type"), phonepage::ContentTypeOf(a.name));
    // The check before this one compares ContentTypeOf with its own result and would accept a
    // fallback type. This one fails for a file whose extension has no type of its own.
    EXPECT_NE(HeaderOf(res, "Content-Type"), "application/octet-stream") << a.name;
    const std::string csp = HeaderOf(res, "Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
    EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos);
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
    // Rules out keywords such as 'unsafe-inline' and 'unsafe-eval' wherever they might stand in
    // the policy.
    EXPECT_EQ(csp.find("unsafe"), std::string::npos);
    EXPECT_EQ(HeaderOf(res, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(HeaderOf(res, "X-Frame-Options"), "DENY");
    EXPECT_EQ(HeaderOf(res, "Referrer-Policy"), "no-referrer");
    const std::string etag = HeaderOf(res, "ETag");
    EXPECT_EQ(etag, std::string("\"") + a.digest + "\"");

    // Sends back the tag just received, as a browser does when it revalidates its copy.
    Request again{"GET", std::string("/phone/") + a.name, "", {{"If-None-Match", etag}}};
    Response cached;
    phonepage::Serve(again, &cached);
    EXPECT_EQ(cached.status, 304u);
    EXPECT_TRUE(cached.body.empty());
    // The protective headers have to be on the 304 too, not only on the answer with the body.
    EXPECT_EQ(HeaderOf(cached, "X-Frame-Options"), "DENY");
  }
}

// The policy allows scripts and styles from the page's own origin only, so a browser would refuse
// inline ones and the page would stop working without any server error.
TEST(PhonePageTest, ThePageHasNoInlineScriptOrStyleAndNothingFromElsewhere) {
  const phonepage::Asset* index = phonepage::FindAsset("index.html");
  ASSERT_NE(index, nullptr);
  const std::string html(reinterpret_cast<const char*>(index->data), index->size);
  // Group 1 holds the attributes of an opening script tag; each one must have a src below /phone/.
  // A default-made iterator marks the end of the matches.
  const std::regex script("<script([^>]*)>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    EXPECT_NE((*it)[1].str().find("src=\"/phone/"), std::string::npos) << (*it)[0];
  }
  EXPECT_EQ(html.find("<style"), std::string::npos);
  EXPECT_EQ(html.find(" style="), std::string::npos);
  EXPECT_FALSE(std::regex_search(html, std::regex(" on[a-z]+=")));  // no onclick= and the like
  for (size_t i = 0; i < phonepage::kAssetCount; ++i) {
    // The bytes are searched as text with their explicit length, and this covers every asset, not
    // just the HTML.
    const std::string text(reinterpret_cast<const char*>(phonepage::kAssets[i].data), phonepage::kAssets[i].size);
    EXPECT_EQ(text.find("https://"), std::string::npos) << phonepage::kAssets[i].name;
    EXPECT_EQ(text.find("//cdn"), std::string::npos) << phonepage::kAssets[i].name;
  }
}

// The link's routes answer through the front exactly as through the router
// alone: same status, body and headers.
TEST(PhonePageTest, TheLinksRoutesAnswerAsWithoutThePage) {
  linktest::LinkFixture f;
  // The front wraps the same api object that is called directly below, so both answers come from
  // one shared state and any difference is the front's doing.
  restapi::LinkFront front(f.api.get());
  const std::string code = f.Pair();
  struct Case {
    const char* method;
    const char* target;
    std::string body;
  };
  // The rows include near misses such as "POST /" and an unknown name below /phone/, where the
  // front has to hand the request on instead of answering for the page.
  const Case cases[] = {
      {"GET", "/check", ""},
      {"POST", "/check", "{}"},
      {"GET", "/auth", ""},
      {"POST", "/auth", R"({"RegCode":"0000"})"},
      {"POST", "/Auth", "{}"},
      {"POST", "/auth/", "{}"},
      {"POST", "/uploadquery", "{}"},
      {"POST", "/uploadrequest", "{}"},
      {"POST", "/file", "{}"},
      {"POST", "/manlogo", "{}"},
      {"POST", "/", "{}"},
      {"HEAD", "/", ""},
      {"GET", "/phone/nothing.js", ""},
      {"GET", "/favicon.ico", ""},
  };
  for (const Case& c : cases) {
    Request r{c.method, c.target, c.body, {}};
    Response viaApi, viaFront;
    // Each request is served twice in a row on the same state, directly and then through the
    // front. A row added here must therefore answer alike the second time.
    f.api->Serve(r, &viaApi);
    front.Serve(r, &viaFront);
    EXPECT_EQ(viaFront.status, viaApi.status) << c.method << " " << c.target;
    EXPECT_EQ(viaFront.body, viaApi.body) << c.method << " " << c.target;
    EXPECT_EQ(viaFront.headers, viaApi.headers) << c.method << " " << c.target;
    // The choice of thread must be passed through as well, or a route could run on a thread it was
    // not meant for.
    EXPECT_EQ(front.ServesOnIoThread(r), f.api->ServesOnIoThread(r)) << c.target;
  }
  Response nf;
  // The loop only shows that both answers are equal; this pins down what the shared 404 says.
  front.Serve(Request{"GET", "/phone/nothing.js", "", {}}, &nf);
  EXPECT_EQ(nf.status, 404u);
  EXPECT_EQ(nf.body, R"({"Error":"Resource not found"})");
  // The page's own targets are served on the I/O thread, so they need no free worker. The socket
  // test below relies on this.
  EXPECT_TRUE(front.ServesOnIoThread(Request{"GET", "/", "", {}}));
  EXPECT_TRUE(front.ServesOnIoThread(Request{"GET", "/phone/main.js", "", {}}));
}

// Over the link's own socket: the page and a route side by side, and the
// page answered while a request holds the link's lock.
TEST(PhonePageTest, TheLinksServerAnswersThePageWithoutTheLinksLock) {
  linktest::LinkFixture f;
  f.link->listenHost = "127.0.0.1";
  // With a single worker, the upload query that waits for the lock can occupy all of them, so a
  // page that needed a worker would be stuck behind it.
  f.link->limits.worker_threads = 1;
  ASSERT_TRUE(f.link->StartHttpService());
  const uint16_t port = f.link->WaitListening(std::chrono::seconds(5));
  ASSERT_NE(port, 0);
  testutil::HttpAnswer a;
  // Declared outside the block because its answer is read only after the lock has been released.
  testutil::HttpTestClient waiting(port);
  {
    // Holds the link's lock until the end of this block.
    restapi::ClientInfosHold hold(*f.link);
    const std::string query =
        R"({"Method":"q","SvrUUID":")" + restapi::ServerIdentifier() + R"(","AuthCode":"none","FReset":0})";
    // Only sends; the answer cannot come while the lock is held, so reading it here would stall
    // the test.
    ASSERT_TRUE(waiting.Send(testutil::RequestText("POST", "/uploadquery", query)));
    // A second connection, since the first one still has a request pending.
    testutil::HttpTestClient c(port);
    ASSERT_TRUE(c.Call("GET", "/", "", &a, false));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_NE(a.body.find("/phone/main.js"), std::string::npos);
    ASSERT_TRUE(c.Call("GET", "/phone/hash-worker.js", "", &a, false));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-type"], "text/javascript; charset=utf-8");
    // A missing name below /phone/ is also answered while the lock is held.
    ASSERT_TRUE(c.Call("GET", "/phone/missing.js", "", &a, false));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, R"({"Error":"Resource not found"})");
    EXPECT_EQ(a.headers["x-powered-by"], "VLService");
    EXPECT_FALSE(waiting.Read(&a, 100));  // still waits for the lock
  }
  // With the lock free, the delayed request gets its regular answer: it was waiting, not dropped.
  ASSERT_TRUE(waiting.Read(&a));
  EXPECT_EQ(a.body, R"({"LUFTimestamp":"","Result":4})");
}

}  // namespace
