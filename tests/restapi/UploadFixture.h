// UploadFixture: a device link (LinkFixture) with an upload folder and a
// thumbnail root of its own, the real thumbnail tools, and helpers that log
// a device in, announce files and send their chunks as a phone does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "restapi/LinkFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"
#include "util/base64.h"
#include "util/md5.h"
#include "util/svruuid.h"

namespace linktest {

using nlohmann::json;

inline std::string LowerHex(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Bytes that differ from file to file: `seed` picks the pattern.
inline std::string Content(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct Reply {
  int64_t Result = -1;
  int64_t FOffset = -1;
};

struct UploadFixture : LinkFixture {
  testutil::TempDir media;  // upload folder, thumbnail root and source files
  std::string up, thumbs;

  explicit UploadFixture(bool trailingSeparators = false) {
    up = media / "up" + (trailingSeparators ? "/" : "");
    thumbs = media / "thumbs" + (trailingSeparators ? "/" : "");
    conf.SetUploadPath(up);
    conf.SetThumbRootPath(thumbs);
    tp.TObj.Init(testutil::kConvert, testutil::kFfmpeg);
    testutil::Run({"mkdir", "-p", media / "src"});
    Restart();
  }

  // Pairs and logs the device in; its auth code.
  std::string Login(const std::string& uuid, const std::string& name = "Phone", int64_t want = 0) {
    json body = {{"RegCode", Pair()}, {"DeviceName", name}, {"DeviceUUID", uuid}};
    Answer a = Call("POST", "/auth", body.dump());
    json r = json::parse(a.body);
    EXPECT_EQ(r["Result"], want) << a.body;
    return r["AuthCode"];
  }

  static Reply Parse(const Answer& a) {
    EXPECT_EQ(a.status, 200u) << a.body;
    Reply r;
    json j = json::parse(a.body, nullptr, false);
    if (j.is_object()) {
      EXPECT_EQ(j["FId"], "");
      EXPECT_EQ(j["FMd5"], "");
      r.Result = j["Result"];
      r.FOffset = j["FOffset"];
    }
    return r;
  }

  // "/uploadrequest" with the announcement's usual fields; `extra` replaces
  // or adds keys.
  Reply Announce(const std::string& auth, const std::string& name, const std::string& content,
                 const json& extra = json::object()) {
    json body = {{"Method", "upload_request"},
                 {"SvrUUID", util::GetSvrUUID()},
                 {"AuthCode", auth},
                 {"FName", name},
                 {"FTSize", static_cast<int64_t>(content.size())},
                 {"FMd5", LowerHex(util::GetStrMD5(content, true))},
                 {"FAddDate", "1523000000000"},
                 {"FModifyDate", "1522000000000"},
                 {"Latitude", "45.5"},
                 {"Longitude", "-122.4194"}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return Parse(Call("POST", "/uploadrequest", body.dump()));
  }

  // One "/file" chunk of `content` from `offset` with `len` bytes; `extra`
  // replaces or adds keys.
  Reply Chunk(const std::string& auth, const std::string& content, int64_t offset, int64_t len,
              const json& extra = json::object()) {
    json body = {{"Method", "upload_data"},
                 {"SvrUUID", util::GetSvrUUID()},
                 {"AuthCode", auth},
                 {"FMd5", LowerHex(util::GetStrMD5(content, true))},
                 {"FOffset", offset},
                 {"FDataLen", len},
                 {"FData", util::Base64Encode(content.substr(static_cast<size_t>(offset), static_cast<size_t>(len)))}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return Parse(Call("POST", "/file", body.dump()));
  }

  // Sends `content` from `from` in chunks of `step` bytes; the last answer.
  Reply SendFrom(const std::string& auth, const std::string& content, int64_t from, int64_t step) {
    Reply r;
    for (int64_t at = from; at < static_cast<int64_t>(content.size()); at += step) {
      const int64_t len = std::min<int64_t>(step, static_cast<int64_t>(content.size()) - at);
      r = Chunk(auth, content, at, len);
      const bool last = at + len == static_cast<int64_t>(content.size());
      EXPECT_EQ(r.Result, last ? 16 : 0) << "chunk at " << at;
      EXPECT_EQ(r.FOffset, last ? 0 : at + len) << "chunk at " << at;
    }
    return r;
  }

  // Announces and sends the whole file; the last answer.
  Reply Upload(const std::string& auth, const std::string& name, const std::string& content, int64_t step = 4096,
               const json& extra = json::object()) {
    Reply a = Announce(auth, name, content, extra);
    EXPECT_EQ(a.Result, 0);
    EXPECT_EQ(a.FOffset, 0);
    return SendFrom(auth, content, 0, step);
  }

  // The device folder and month folder of device "Phone"/uuid in April 2018.
  std::string DeviceFolder(const std::string& uuid, const std::string& name = "Phone") {
    return media / "up/" + name + "(" + uuid + ")";
  }
  std::string MonthFolder(const std::string& uuid) { return DeviceFolder(uuid) + "/2018-04"; }
  std::string PartialOf(const std::string& uuid, const std::string& content) {
    return DeviceFolder(uuid) + "/.partial/" + util::GetStrMD5(content, true);
  }
  std::string ThumbOf(const std::string& uuid, const std::string& content) {
    return media / "thumbs/Phone(" + uuid + ")/2018-04/" + util::GetStrMD5(content, true) + ".png";
  }

  int64_t Rows() { return fx.QueryInt("SELECT count(*) FROM MediaFile"); }
};

}  // namespace linktest
