// The route table and the answer rules: every path under every method, the
// 404/405/500 texts, exact 200 bodies in field order, the headers on every
// answer, refusals, faults in handlers, the router's checks; "/check" and
// "/manlogo" in detail.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "restapi/LinkFixture.h"
#include "platform/log/Log.h"
#include "restapi/LogoConfig.h"
#include "util/svruuid.h"

namespace {

using linktest::Answer;
using linktest::LinkFixture;

// Bodies are compared as whole text, so field order and the absence of spaces count as much as the
// values.
const std::string kCheckOk = R"({"ServerVer":"","Result":0})";
const std::string kNotFound = R"({"Error":"Resource not found"})";
const std::string kNotAllowed = R"({"Error":"Method not allowed"})";

// Builds the raw JSON text, not the HTML it carries: where the source writes three backslashes and
// a quote, the body holds one backslash and a quote. The two addresses go in unescaped, so the
// text matches only while they contain nothing that JSON would escape.
std::string ManlogoBody() {
  const std::string link = restapi::kLogoLinkAddress;
  const std::string img = restapi::kLogoImageAddress;
  return "{\"html\":\"<a href=\\\"" + link + "\\\" target=\\\"_blank\\\"><div><img src=\\\"" + img +
         "\\\" width=\\\"100%\\\" height=\\\"100%\\\" ondragstart=\\\"return false;\\\"/></div></a>\","
         "\"js\":\"(function modify_top_right_menu_empty(){var html='<a href=\\\"" + link +
         "\\\" target=\\\"_blank\\\"><div style=\\\"margin-left:200px\\\"><img src=\\\"" + img +
         "\\\" width=\\\"200px\\\" height=\\\"60px\\\" ondragstart=\\\"return false;\\\"/></div></a>';"
         "$(\\\"#top_right_menu_empty\\\").html(html);})();\"}";
}

TEST(RoutesTest, EveryPathUnderEveryMethod) {
  LinkFixture f;
  // SvrUUID is read at run time, so this answer cannot be a constant beside the others.
  const std::string authNoPairing = "{\"SvrVers\":\"1.0.3.20180404\",\"SvrUUID\":\"" + util::GetSvrUUID() +
                                    "\",\"AuthCode\":\"\",\"Validity\":\"\",\"Result\":3}";
  // The body "{}" names no server. That refusal travels in Result as 54 while the HTTP status
  // stays 200; only the router's own refusals in this table change the status.
  const std::string queryWrongServer = R"({"LUFTimestamp":"","Result":54})";
  const std::string uploadWrongServer = R"({"FId":"","FMd5":"","FOffset":0,"Result":54})";
  struct Row {
    const char* path;
    // answers to GET, POST, PUT, DELETE, "post" with the body "{}"
    unsigned status[5];
    std::string body[5];
  };
  const Row rows[] = {
      {"/check", {200, 200, 405, 405, 200}, {kCheckOk, kCheckOk, kNotAllowed, kNotAllowed, kCheckOk}},
      {"/auth", {405, 200, 405, 405, 200}, {kNotAllowed, authNoPairing, kNotAllowed, kNotAllowed, authNoPairing}},
      {"/uploadquery",
       {405, 200, 405, 405, 200},
       {kNotAllowed, queryWrongServer, kNotAllowed, kNotAllowed, queryWrongServer}},
      {"/uploadrequest",
       {405, 200, 405, 405, 200},
       {kNotAllowed, uploadWrongServer, kNotAllowed, kNotAllowed, uploadWrongServer}},
      {"/file",
       {405, 200, 405, 405, 200},
       {kNotAllowed, uploadWrongServer, kNotAllowed, kNotAllowed, uploadWrongServer}},
      {"/manlogo",
       {405, 200, 405, 405, 200},
       {kNotAllowed, ManlogoBody(), kNotAllowed, kNotAllowed, ManlogoBody()}},
  };
  // The order here is the column order of both arrays in a row: column 4 is the lower-case "post",
  // which must equal column 1. A method added here needs a new column in each row and a higher
  // loop bound.
  const char* methods[] = {"GET", "POST", "PUT", "DELETE", "post"};
  for (const Row& row : rows) {
    for (int m = 0; m < 5; ++m) {
      Answer a = f.Call(methods[m], row.path, "{}");
      EXPECT_EQ(a.status, row.status[m]) << methods[m] << " " << row.path;
      EXPECT_EQ(a.body, row.body[m]) << methods[m] << " " << row.path;
      // Checked for the 405 answers too, so an answer the router gives without calling a handler
      // must carry the same two headers.
      EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
      EXPECT_EQ(a.poweredBy, "VLService");
    }
  }
  // Paths match exactly: case, a trailing slash or parameters make another path.
  for (const char* path : {"/Auth", "/auth/", "/check?x=1", "/", "", "/nothing"}) {
    // The path is judged before the method: PUT "/auth" is 405 in the table above, but PUT
    // "/auth/" is 404 here.
    for (const char* method : methods) {
      Answer a = f.Call(method, path, "{}");
      EXPECT_EQ(a.status, 404u) << method << " " << path;
      EXPECT_EQ(a.body, kNotFound);
      EXPECT_EQ(a.poweredBy, "VLService");
    }
  }
  // Other lower-case or mixed-case methods route like their upper-case form.
  EXPECT_EQ(f.Call("Get", "/check", "{}").body, kCheckOk);
  EXPECT_EQ(f.Call("pOsT", "/manlogo", "{}").body, ManlogoBody());
}

TEST(RoutesTest, BodiesAreDecodedForEveryRouteByTheSameRules) {
  LinkFixture f;
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    std::string answer;
  };
  // The byte in a type error is where reading stopped, not where the value began: in {"method":5}
  // the 5 is byte 10 and the message says 11; in {"Lat":1.005} the value fills bytes 7 to 11 and
  // the message says 12. For an object it is just past the opening brace. Names match without
  // regard to case, and the message gives the field's declared spelling, so "method" is reported
  // as "Method". Unknown fields such as "Extra" are skipped.
  const Case cases[] = {
      {"GET", "/check", "", R"({"Error":"JSON payload is empty"})"},
      {"POST", "/check", "", R"({"Error":"JSON payload is empty"})"},
      {"GET", "/check", R"({"Method":"check","AppOsType":"android","AppVer":"2","Extra":[1]})", kCheckOk},
      {"POST", "/check", R"({"method":5})",
       R"({"Error":"json: cannot decode a number into field \"Method\" of type string at byte 11"})"},
      {"POST", "/auth", R"({"Lat":1.005})",
       R"({"Error":"json: cannot decode a number into field \"Lat\" of type string at byte 12"})"},
      {"POST", "/uploadquery", "[]", R"({"Error":"json: the body is not a JSON object at byte 0"})"},
      {"POST", "/uploadrequest", R"({"FTSize":"1"})",
       R"({"Error":"json: cannot decode a string into field \"FTSize\" of type integer at byte 13"})"},
      {"POST", "/file", R"({"FData":{}})",
       R"({"Error":"json: cannot decode a object into field \"FData\" of type string at byte 10"})"},
      {"POST", "/manlogo", R"({"lat":1})",
       R"({"Error":"json: cannot decode a number into field \"lat\" of type string at byte 8"})"},
      {"POST", "/manlogo", "{", R"({"Error":"json: unexpected end of input at byte 1"})"},
  };
  for (const Case& c : cases) {
    Answer a = f.Call(c.method, c.path, c.body);
    // The one expected success is recognised by its answer text; the other rows are decoding
    // errors, which this service answers with 500 and not 400.
    EXPECT_EQ(a.status, c.answer == kCheckOk ? 200u : 500u) << c.path << " " << c.body;
    EXPECT_EQ(a.body, c.answer) << c.path << " " << c.body;
    EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
  }
}

// The lines of captured standard output that are not log records: the
// console log writer shares standard output and may write late records.
std::string OutputLines(const std::string& out) {
  std::string kept;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // The end is moved past the line break so that kept lines retain it. Text after the last break
    // counts as a line too, which also ends the loop.
    end = end == std::string::npos ? out.size() : end + 1;
    // A log record is known only by its leading '[', so a line under test must not begin with one;
    // the printed record begins with '{'.
    if (out[at] != '[') kept.append(out, at, end - at);
    at = end;
  }
  return kept;
}

TEST(RoutesTest, ManlogoPrintsTheRecordWithControlCharactersEscaped) {
  LinkFixture f;
  testing::internal::CaptureStdout();
  Answer a = f.Call("POST", "/manlogo",
                    R"({"PLATFORM":"linux\u001b[2J","arch":"x64\r\nINFO fake","ostype":"a\u007fb\u0085c",)"
                    R"("osrelease":"6.1","vlclient":"\u00e9t\u00e9","pcuuid":"p","lat":"1.5","long":"-2"})");
  vlog::Flush();  // the line is printed through the output queue
  std::string out = OutputLines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.body, ManlogoBody());
  // The eight fields come in a fixed order with one space between them. Control characters become
  // visible text, so the break inside "arch" cannot start a forged line. Escaping goes byte by
  // byte: U+0085 is C2 85 in UTF-8 and prints as \xC2\x85, while the bytes of é (C3 A9) pass
  // unchanged.
  EXPECT_EQ(out, "{linux\\x1B[2J x64\\r\\nINFO fake a\\x7Fb\\xC2\\x85c 6.1 \xc3\xa9t\xc3\xa9 p 1.5 -2}\n");
  testing::internal::CaptureStdout();
  f.Call("POST", "/manlogo", "{}");
  vlog::Flush();
  // Eight empty fields still leave their seven separating spaces.
  EXPECT_EQ(OutputLines(testing::internal::GetCapturedStdout()), "{       }\n");
}

TEST(WebApiTest, FaultsAndMissingAnswersBecome500AndTheServerGoesOn) {
  std::unique_ptr<restapi::WebApi> api;
  // MakeRouter returns an Error that tests true on failure, and hands the router over through its
  // last argument. The three handlers throw, return without writing, and answer normally.
  ASSERT_FALSE(restapi::WebApi::MakeRouter(
      {{"POST", "/throw", [](restapi::ResponseWriter&, const restapi::Request&) { throw std::runtime_error("boom"); }},
       {"POST", "/silent", [](restapi::ResponseWriter&, const restapi::Request&) {}},
       {"POST", "/ok", [](restapi::ResponseWriter& w, const restapi::Request&) { w.WriteJson({{"a", 1}}); }}},
      &api));
  platform::http::Response res;
  testing::internal::CaptureStderr();
  api->Serve({"POST", "/throw", "", {}}, &res);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.status, 500u);
  EXPECT_EQ(res.body, R"({"Error":"Internal Server Error"})");
  // The exception's type and text go to standard error only; the client's body above is the fixed
  // text and reveals neither.
  EXPECT_NE(err.find("std::runtime_error: boom"), std::string::npos) << err;
  api->Serve({"post", "/silent", "", {}}, &res);
  EXPECT_EQ(res.status, 500u);
  EXPECT_EQ(res.body, R"({"Error":"Internal Server Error"})");
  // The same response object is used for each call, so a count of two shows that an answer
  // replaces the earlier headers instead of adding to them.
  ASSERT_EQ(res.headers.size(), 2u);
  // This call comes after the throw and the silent handler on purpose: it proves the router still
  // serves.
  api->Serve({"POST", "/ok", "", {}}, &res);
  EXPECT_EQ(res.status, 200u);
  EXPECT_EQ(res.body, R"({"a":1})");

  // Refuse fills an answer for a request that reached no route, in the same JSON form and with the
  // same headers as a routed one.
  api->Refuse(platform::http::Refusal::kBodyTooLarge, &res);
  EXPECT_EQ(res.status, 413u);
  EXPECT_EQ(res.body, R"({"Error":"Request body too large"})");
  EXPECT_EQ(res.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "application/json; charset=utf-8"}, {"X-Powered-By", "VLService"}}));
  api->Refuse(platform::http::Refusal::kMalformed, &res);
  EXPECT_EQ(res.status, 400u);
  EXPECT_EQ(res.body, R"({"Error":"Bad request"})");
  api->Refuse(platform::http::Refusal::kBusy, &res);
  EXPECT_EQ(res.status, 503u);
  EXPECT_EQ(res.body, R"({"Error":"Service busy"})");
  EXPECT_EQ(res.headers.size(), 2u);
}

// "/check", "/manlogo" and the router's own 404 and 405 answers are served on
// the I/O threads; every route that takes the lock or touches the disk on
// the workers.
TEST(RoutesTest, OnlyRoutesThatNeverWaitAreServedOnTheIoThreads) {
  LinkFixture f;
  struct Case {
    const char* method;
    const char* path;
    bool onIoThread;
  };
  const Case cases[] = {
      {"GET", "/check", true},         {"post", "/check", true},   {"POST", "/manlogo", true},
      {"POST", "/auth", false},        {"POST", "/uploadquery", false}, {"POST", "/uploadrequest", false},
      {"POST", "/file", false},        {"GET", "/auth", true},     {"POST", "/nothing", true},
  };
  for (const Case& c : cases) {
    // Nothing is served here, only asked. Method and path decide together: POST "/auth" needs a
    // worker, but GET "/auth" ends in the router's 405 and can stay on the I/O thread.
    EXPECT_EQ(f.api->ServesOnIoThread({c.method, c.path, "{}", {}}), c.onIoThread) << c.method << " " << c.path;
  }
}

TEST(WebApiTest, RouterRefusesRoutesItCannotServe) {
  // An empty handler is enough, since each set of routes must be refused before anything is
  // served.
  auto h = [](restapi::ResponseWriter&, const restapi::Request&) {};
  struct Case {
    std::vector<restapi::Route> routes;
    const char* message;
  };
  const Case cases[] = {
      {{{"GET", "/a", h}, {"GET", "/a", h}}, "route GET /a: registered twice"},
      {{{"get", "/a", h}}, "route get /a: the method must be upper case"},
      {{{"GET", "a", h}}, "route GET a: the path must start with /"},
      {{{"GET", "/a", nullptr}}, "route GET /a: no handler"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<restapi::WebApi> api;
    // The message repeats the method and path as they were given, so "get" stays in lower case. On
    // failure the output pointer must stay null: no partly built router is handed out.
    Error err = restapi::WebApi::MakeRouter(c.routes, &api);
    EXPECT_EQ(err.message(), c.message);
    EXPECT_EQ(api, nullptr);
  }
}

}  // namespace
