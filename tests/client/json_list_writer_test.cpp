#include "JsonListWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "support/TestUtil.h"

namespace vlctl {
namespace {

// Standard output into a file for the scope's lifetime.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    FILE* f = std::fopen(path.c_str(), "w");
    dup2(fileno(f), STDOUT_FILENO);
    std::fclose(f);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(JsonListWriterTest, ListsEveryRecordInOrderAcrossBatches) {
  testutil::TempDir dir;
  // None, one, a batch and a half, and more than the batches that may wait.
  for (size_t n : {size_t{0}, size_t{1}, JsonListWriter::kBatch + JsonListWriter::kBatch / 2,
                   JsonListWriter::kBatch * (JsonListWriter::kQueued + 3) + 7}) {
    const std::string path = dir / ("out" + std::to_string(n));
    size_t written = 0;
    {
      StdoutToFile redirect(path);
      JsonListWriter w;
      RPCService::FileInfo f;
      for (size_t i = 0; i < n; ++i) {
        // The record handed back is a spare one: whatever it holds is overwritten.
        f.FileId = static_cast<int32_t>(i + 1);
        f.FileName = "IMG_" + std::to_string(i) + ".jpg with a name too long for a short string";
        w.Add(f);
      }
      written = w.Finish();
    }
    EXPECT_EQ(written, n);
    nlohmann::json doc = nlohmann::json::parse(testutil::ReadFile(path));
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(doc[i]["FileId"], i + 1);
      EXPECT_EQ(doc[i]["FileName"], "IMG_" + std::to_string(i) + ".jpg with a name too long for a short string");
    }
  }
}

}  // namespace
}  // namespace vlctl
