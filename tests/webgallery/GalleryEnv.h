// A web gallery served on 127.0.0.1 (an ephemeral port) over a new
// catalogue and a handler object, with a root folder for originals and
// thumbnails, and a client that sends requests as the page does or as a
// hostile one would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/HttpTestClient.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"
#include "thriftservice/HandlerEnv.h"
#include "webgallery/GalleryServer.h"

namespace gallerytest {

struct Added {
  int64_t id = 0;
  std::string md5;
  std::string original;  // full paths
  std::string thumb;
};

class GalleryEnv {
 public:
  // Previews go to <thumbs>/.previews, at most `previewCap` bytes.
  explicit GalleryEnv(platform::http::AdmitFn admit = nullptr, uint64_t previewCap = 2ull << 30) {
    fs_root = root.path() + "/media";
    fs_thumbs = root.path() + "/thumbs";
    testutil::Run({"mkdir", "-p", fs_root, fs_thumbs});
    Error err = env.db.SaveFileRootPath(fs_root, fs_thumbs, &rootId);
    EXPECT_FALSE(err) << err.message();
    webgallery::GalleryConfig config;
    config.host = "127.0.0.1";
    config.port = "0";
    config.appDir = root.path();
    config.previewFolder = fs_thumbs + "/.previews";
    config.previewCapBytes = previewCap;
    config.qrSvg = [](const std::string& text, std::string* svg) -> Error {
      *svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>" + text + "</desc></svg>";
      return Error();
    };
    server = std::make_unique<webgallery::GalleryServer>(env.core.get(), config);
    err = server->Start(std::move(admit));
    EXPECT_FALSE(err) << err.message();
  }

  // Sets the handler's engine up, so imports run (thumbnails by the real
  // tools, or by `convert`); the duplicate report goes below the gallery's
  // folder. `adjust` may change the engine before the handler takes its
  // copy. Before any request.
  void SetUpImports(const std::string& convert = testutil::kConvert,
                    const std::function<void(localfile::ThumbProcess&)>& adjust = nullptr) {
    env.engine.Init(convert, testutil::kFfmpeg, env.conf, env.db);
    if (adjust) adjust(env.engine);
    env.engine.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
    env.engine.AppCurPath = root.path();
    env.impl.Init(env.db, env.engine, env.conf);
    env.core->ReadEngineSetUp();
  }

  uint16_t port() const { return server->Port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string origin() const { return "http://" + host(); }

  // Catalogues `name` with `content` (and a thumbnail when `thumb` is not
  // empty) made at `createTime`; FileTypeId 2 is jpg, 113 mp4.
  Added AddFile(const std::string& name, const std::string& content, const std::string& createTime,
                const std::string& thumb = "", int64_t typeId = 2) {
    Added a;
    const std::string n = std::to_string(++serial_);
    a.md5 = "MD5" + n + std::string(29 - n.size(), 'A');
    a.original = fs_root + "/" + name;
    testutil::WriteFile(a.original, content);
    datalayer::MediaFileRecord r;
    r.FileTypeId = typeId;
    r.RootPathId = rootId;
    r.FilePath = "/" + name;
    r.FileName = name;
    r.CreateTime = createTime;
    r.ModifyTime = createTime;
    r.FileSize = static_cast<int64_t>(content.size());
    r.FileMD5 = a.md5;
    if (!thumb.empty()) {
      a.thumb = fs_thumbs + "/" + a.md5 + ".png";
      testutil::WriteFile(a.thumb, thumb);
      r.ThumbnailPath = "/" + a.md5 + ".png";
    }
    Error err = env.db.InsertFileInfo(r, &a.id);
    EXPECT_FALSE(err) << err.message();
    return a;
  }

  // A request as the page sends it: Host, and for a POST the marker, the
  // Origin and a JSON type. `extra` lines are added (each ending "\r\n").
  std::string PageRequest(const std::string& method, const std::string& target, const std::string& body = "",
                          const std::string& extra = "") const {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
    if (method == "POST") {
      text += "X-VL-Request: 1\r\nOrigin: " + origin() + "\r\nContent-Type: application/json\r\n";
    }
    text += extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return text;
  }

  // Sends raw request text on a new connection and reads the answer.
  testutil::HttpAnswer Send(const std::string& text) {
    testutil::HttpTestClient c(port());
    testutil::HttpAnswer a;
    EXPECT_TRUE(c.Send(text));
    EXPECT_TRUE(c.Read(&a, 10000)) << text.substr(0, text.find('\r'));
    return a;
  }
  testutil::HttpAnswer Get(const std::string& target, const std::string& extra = "") {
    return Send(PageRequest("GET", target, "", extra));
  }
  testutil::HttpAnswer Post(const std::string& target, const std::string& body) {
    return Send(PageRequest("POST", target, body));
  }

  handlertest::HandlerEnv env;
  testutil::TempDir root;
  std::string fs_root, fs_thumbs;
  int64_t rootId = 0;
  std::unique_ptr<webgallery::GalleryServer> server;

 private:
  int serial_ = 0;
};

}  // namespace gallerytest
