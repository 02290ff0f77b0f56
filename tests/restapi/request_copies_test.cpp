// Request bodies are not copied: long strings of a body are read in place or
// unescaped once, and a "/file" chunk goes to its partial file in pieces.
// Shown by counting what the thread allocates while it decodes or serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "restapi/UploadFixture.h"
#include "restapi/restapi.h"

namespace {

// What the calling thread allocates while a Counting is alive.
struct Counts {
  bool on = false;
  size_t total = 0;    // bytes
  size_t largest = 0;  // bytes of the largest single allocation
};
thread_local Counts counts;

class Counting {
 public:
  Counting() { counts = Counts{true, 0, 0}; }
  ~Counting() { counts.on = false; }
  size_t total() const { return counts.total; }
  size_t largest() const { return counts.largest; }
};

}  // namespace

// Kept out of line: inlined into a caller, gcc would pair the caller's new
// with the free() below and warn of a mismatch that is none.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counts.on) {
    counts.total += size;
    if (size > counts.largest) counts.largest = size;
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

bool Inside(std::string_view part, const std::string& whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(RequestCopiesTest, LongStringsAreReadInPlaceOrUnescapedOnce) {
  const std::string data(8u << 20, 'Q');
  const std::string escaped = [] {
    std::string s;
    while (s.size() < (1u << 20)) s += "line\n\"quoted\" caf\xC3\xA9 \xF0\x9F\x93\xB7 tab\t";
    return s;
  }();
  const std::string body = nlohmann::json{{"FData", data}, {"FMd5", escaped}, {"Method", "upload_data"}}.dump();
  restapi::FileUploadData rec;
  size_t total = 0, largest = 0;
  {
    Counting c;
    ASSERT_FALSE(rec.Decode(body));
    total = c.total();
    largest = c.largest();
  }
  EXPECT_EQ(rec.FData, data);
  EXPECT_EQ(rec.FMd5, escaped);
  EXPECT_EQ(rec.Method, "upload_data");
  // The plain string is the body's own bytes; the escaped one is its own.
  EXPECT_TRUE(Inside(rec.FData, body));
  EXPECT_FALSE(Inside(rec.FMd5, body));
  // One allocation of the unescaped value's size, and little else.
  EXPECT_LE(largest, escaped.size() + escaped.size() / 4);
  EXPECT_LT(total, escaped.size() * 2) << "largest " << largest;

  // A copy keeps referring to the body; an assignment holds its own text.
  restapi::FileUploadData copy = rec;
  EXPECT_EQ(copy.FData.data(), rec.FData.data());
  copy.FData = std::string("own");
  EXPECT_EQ(copy.FData, "own");
  EXPECT_FALSE(Inside(copy.FData, body));
}

TEST(RequestCopiesTest, ChunkReachesThePartialFileWithoutACopyOfItsSize) {
  linktest::UploadFixture f;
  const std::string auth = f.Login("dev-1");
  const std::string content = linktest::Content((8u << 20) + 1, 7);  // one byte more: the chunk does not complete it
  ASSERT_EQ(f.Announce(auth, "big.jpg", content).Result, 0);
  const std::string chunk = content.substr(0, 8u << 20);
  const std::string body =
      nlohmann::json{{"Method", "upload_data"},
                     {"SvrUUID", util::GetSvrUUID()},
                     {"AuthCode", auth},
                     {"FMd5", util::GetStrMD5(content, true)},
                     {"FOffset", 0},
                     {"FDataLen", static_cast<int64_t>(chunk.size())},
                     {"FData", util::Base64Encode(chunk)}}
          .dump();
  platform::http::Request req{"POST", "/file", body, {}};
  platform::http::Response res;
  size_t total = 0, largest = 0;
  {
    Counting c;
    f.api->Serve(req, &res);
    total = c.total();
    largest = c.largest();
  }
  ASSERT_EQ(res.status, 200u) << res.body;
  EXPECT_EQ(nlohmann::json::parse(res.body)["FOffset"], static_cast<int64_t>(chunk.size())) << res.body;
  EXPECT_EQ(testutil::ReadFile(f.DeviceFolder("dev-1") + "/.partial/" + util::GetStrMD5(content, true)), chunk);
  // 8 MiB of data, 11 MiB of base64: a piece at a time.
  EXPECT_LE(largest, 1u << 20);
  EXPECT_LE(total, 2u << 20) << "largest " << largest;
}

}  // namespace
