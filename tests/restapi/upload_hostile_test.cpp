// Announcements and chunks that must change nothing: names and digests that
// cannot stay one path component, sizes below 0, broken or lying chunks,
// wrong identifiers and methods; the upload completes afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;

// Every path below `dir`, one per line.
std::string Tree(const std::string& dir) {
  // Only the opening of the folder reports through `ec`: a missing `dir` yields the end iterator
  // and an empty string. The walk has no fixed order, so comparing the text with a literal works
  // only while at most one entry is expected.
  std::string out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); ++it) {
    out += it->path().string() + "\n";
  }
  return out;
}

// Result 51 answers a bad device name or UUID, 17 a bad file name, digest or size. One fixture
// serves all the cases, so the checks after the loop cover what the whole series left behind.
TEST(UploadHostileTest, AnnouncementsThatCannotStayBelowTheUploadFolder) {
  UploadFixture f;
  const std::string content = Content(100, 1);
  const std::string md5 = util::GetStrMD5(content, true);
  // Each row spoils one field and keeps the others valid. Strings holding a NUL are built with an
  // explicit length, since a plain literal would end at it. The folder form is name(uuid), so 250
  // letters with "12345" make 257 characters, above the usual 255 for one path component.
  // `md5.substr(1)` plus one character keeps the length at 32, leaving only that character wrong.
  struct Case {
    std::string name, uuid, file, fmd5;
    int64_t size, want;
  } cases[] = {
      {"a/b", "1", "x.jpg", md5, 100, 51},
      {"a\\b", "1", "x.jpg", md5, 100, 51},
      {"C:", "1", "x.jpg", md5, 100, 51},
      {"..", "1", "x.jpg", md5, 100, 51},
      {"P", "..", "x.jpg", md5, 100, 51},
      {"P", "../../x", "x.jpg", md5, 100, 51},
      {"P\n", "1", "x.jpg", md5, 100, 51},
      {std::string("P\0Q", 3), "1", "x.jpg", md5, 100, 51},
      {std::string(250, 'p'), "12345", "x.jpg", md5, 100, 51},
      {"P", "1", "../x.jpg", md5, 100, 17},
      {"P", "1", "..\\..\\x.jpg", md5, 100, 17},
      {"P", "1", "..", md5, 100, 17},
      {"P", "1", ".", md5, 100, 17},
      {"P", "1", "", md5, 100, 17},
      {"P", "1", "a:b.jpg", md5, 100, 17},
      {"P", "1", "a\rb.jpg", md5, 100, 17},
      {"P", "1", std::string("a\0b.jpg", 7), md5, 100, 17},
      {"P", "1", std::string(256, 'x'), md5, 100, 17},
      {"P", "1", "x.jpg", "../../../../../../../../../../x", 100, 17},
      {"P", "1", "x.jpg", md5.substr(1) + "/", 100, 17},
      {"P", "1", "x.jpg", md5.substr(1) + "G", 100, 17},
      {"P", "1", "x.jpg", md5 + "0", 100, 17},
      {"P", "1", "x.jpg", "", 100, 17},
      {"P", "1", "x.jpg", md5, -1, 17},
  };
  for (const Case& c : cases) {
    const std::string auth = f.Login(c.uuid, c.name);
    Reply r = f.Announce(auth, c.file, content, {{"FMd5", c.fmd5}, {"FTSize", c.size}});
    EXPECT_EQ(r.Result, c.want) << c.name << "|" << c.uuid << "|" << c.file << "|" << c.fmd5;
    EXPECT_EQ(r.FOffset, 0);
  }
  // The fixture's own "src" is the one entry allowed, so even an empty device folder would fail
  // this.
  EXPECT_EQ(Tree(f.media.path()), f.media / "src\n") << "nothing made anywhere";
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_EQ(f.Rows(), 0);
}

// The upload stands at offset 400 of 1000 throughout. Since no case may move it, each row starts
// from the same state and the order of the rows does not matter.
TEST(UploadHostileTest, ChunksAnsweredAsTheirFaultSaysThenTheUploadCompletes) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(1000, 2);
  ASSERT_EQ(f.Announce(auth, "h.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 400).FOffset, 400);
  const std::string partial = f.PartialOf("42", content);
  const std::string other = f.Login("43");
  // `want` and `wantOffset` are the expected Result and FOffset. A wrong offset is answered 0 with
  // 400, the place to resume, even when the length is impossible too; at the right offset a bad
  // length gives 17. 400 + 601 is 1001, one past the size, and 400 + INT64_MAX does not fit in 64
  // bits. "QUI" decodes to the two declared bytes, so only its padding is at fault. A foreign
  // SvrUUID gives 54 even with a bad AuthCode.
  struct Case {
    const char* what;
    int64_t offset, len;
    json extra;
    int64_t want, wantOffset;
  } cases[] = {
      {"bad base64", 400, 100, {{"FData", "!!!!"}}, 17, 0},
      {"base64 without padding", 400, 2, {{"FData", "QUI"}}, 17, 0},
      {"FDataLen 0", 400, 0, {{"FData", ""}}, 17, 0},
      {"FDataLen -1", 400, -1, json::object(), 17, 0},
      {"past the size", 400, 601, {{"FData", util::Base64Encode(content.substr(400) + "x")}}, 17, 0},
      {"end beyond 64 bits at the right offset", 400, INT64_MAX, json::object(), 17, 0},
      {"stale and past the size", 0, 2000, {{"FData", util::Base64Encode(content + content)}}, 0, 400},
      {"offset beyond 64 bits", INT64_MAX, 1, json::object(), 0, 400},
      {"longer than declared", 400, 100, {{"FData", util::Base64Encode(content.substr(400, 101))}}, 17, 0},
      {"shorter than declared", 400, 100, {{"FData", util::Base64Encode(content.substr(400, 99))}}, 17, 0},
      {"stale offset", 0, 400, json::object(), 0, 400},
      {"offset ahead", 800, 100, json::object(), 0, 400},
      {"unknown MD5", 400, 100, {{"FMd5", util::GetStrMD5("other", true)}}, 17, 0},
      {"unknown auth code", 400, 100, {{"AuthCode", "nope"}}, 4, 0},
      {"another server", 400, 100, {{"SvrUUID", util::GetSvrUUID() + "0"}}, 54, 0},
      {"another server, unknown auth code", 400, 100, {{"SvrUUID", ""}, {"AuthCode", ""}}, 54, 0},
      {"unknown Method", 400, 100, {{"Method", "UPLOAD_DATA"}}, 53, 0},
      {"no Method", 400, 100, {{"Method", ""}}, 53, 0},
      {"upload_finish", 400, 100, {{"Method", "upload_finish"}}, 16, 0},
      {"upload_finish of no upload", 0, 0, {{"Method", "upload_finish"}, {"FMd5", "x"}}, 16, 0},
  };
  for (const Case& c : cases) {
    json extra = c.extra;
    // Rows without FData get the real bytes, so that the offset or length is their only fault. The
    // range test keeps `substr` from throwing, and the minimum caps the length: INT64_MAX at
    // offset 400 becomes the remaining 600 bytes.
    if (!extra.contains("FData") && c.offset >= 0 && c.offset < 1000 && c.len > 0) {
      extra["FData"] = util::Base64Encode(content.substr(static_cast<size_t>(c.offset),
                                                         std::min<size_t>(c.len, 1000 - c.offset)));
    }
    if (!extra.contains("FData")) extra["FData"] = "";
    // The digest is sent in lower case although the announcement's is not, so a match must ignore
    // case.
    json body = {{"Method", "upload_data"}, {"SvrUUID", util::GetSvrUUID()}, {"AuthCode", auth},
                 {"FMd5", linktest::LowerHex(util::GetStrMD5(content, true))}, {"FOffset", c.offset},
                 {"FDataLen", c.len}};
    // Overrides go in last and replace the valid fields set above.
    for (auto& [k, v] : extra.items()) body[k] = v;
    Reply r = UploadFixture::Parse(f.Call("POST", "/file", body.dump()));
    EXPECT_EQ(r.Result, c.want) << c.what;
    EXPECT_EQ(r.FOffset, c.wantOffset) << c.what;
    EXPECT_EQ(std::filesystem::file_size(partial), 400u) << c.what << ": nothing written";
    EXPECT_EQ(testutil::ReadFile(partial), content.substr(0, 400)) << c.what;
  }
  // Another device that announces the same content may send the rest: the
  // file stays where its first chunk put it and gets the sender's label.
  EXPECT_EQ(f.Announce(other, "other.jpg", content).FOffset, 400);
  f.SendFrom(other, content, 400, 300);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/h.jpg"), content);
  EXPECT_EQ(f.fx.QueryText("SELECT l.LabelUUID FROM FileLabel l JOIN File2Label x ON x.FileLabelId=l.FileLabelId"),
            "43");
}

// The content does not match the announced digest, which can only show once the last byte is in.
// The file already bearing the wanted name must survive that failure.
TEST(UploadHostileTest, WrongMd5DeletesOnlyThePartialFile) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(3000, 3);
  const std::string claimed = util::GetStrMD5("something else", true);
  testutil::WriteFile(f.MonthFolder("42") + "/w.jpg", "an earlier file of that name");
  ASSERT_EQ(f.Announce(auth, "w.jpg", content, {{"FMd5", claimed}}).Result, 0);
  // Every chunk must carry the claimed digest, because the upload is looked up by it and not by
  // the digest of the content.
  const json md5 = {{"FMd5", claimed}};
  EXPECT_EQ(f.Chunk(auth, content, 0, 2000, md5).Result, 0);
  Reply r = f.Chunk(auth, content, 2000, 1000, md5);
  EXPECT_EQ(r.Result, 17);
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/w.jpg"), "an earlier file of that name");
  EXPECT_TRUE(std::filesystem::is_empty(f.DeviceFolder("42") + "/.partial"));
  // A single entry means that the rejected content was not stored under a numbered name either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.MonthFolder("42")),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(f.Rows(), 0);
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_EQ(f.Chunk(auth, content, 0, 1000, md5).Result, 17) << "the entry is gone";
}

}  // namespace
