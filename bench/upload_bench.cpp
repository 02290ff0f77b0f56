// Times a 200 MiB upload through the phone API on loopback, in 4 MiB base64
// chunks as a phone sends them (announcement, chunks, completion: MD5 check,
// flush, move into place, catalogue record), beside decoding the same base64
// chunks and writing them to a file (flushed at the end) in the same run, in
// turns, and prints the ratio baseline / upload (target: at least 0.5).
//
//   upload_bench [MiB, default 200] [folder, default /tmp]
//
// Everything goes to a folder of its own below `folder` (it refuses to start
// without twice the size free plus 512 MiB) and is removed afterwards. The
// thumbnail tools are stand-ins that exit at once (/bin/true), so the time is
// the upload's own. Best of five for each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "localfile/fileprocess.h"
#include "platform/fs/File.h"
#include "platform/log/Logger.h"
#include "process/SvcConf.h"
#include "restapi/HttpService.h"
#include "support/BenchUtil.h"
#include "util/base64.h"
#include "util/md5.h"
#include "util/svruuid.h"

namespace {

const char kBenchKey[] = "BE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3E";
const size_t kChunk = 4u << 20;
const int kRepeats = 5;

using benchutil::Check;
using nlohmann::json;

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// A keep-alive HTTP/1.1 client on one loopback connection.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("connect");
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { close(fd_); }

  // POSTs `body` to `path`; the answer's body as JSON.
  json Post(const std::string& path, const std::string& body) {
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n";
    sendAll(head);
    sendAll(body);
    std::string in;
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) read(&in);
    const std::string header = in.substr(0, end);
    size_t at = header.find("Content-Length: ");
    if (header.compare(0, 12, "HTTP/1.1 200") != 0 || at == std::string::npos) Fail(header.c_str());
    const size_t len = std::stoul(header.substr(at + 16));
    while (in.size() < end + 4 + len) read(&in);
    return json::parse(in.substr(end + 4, len));
  }

 private:
  void sendAll(const std::string& s) {
    for (size_t done = 0; done < s.size();) {
      ssize_t n = send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) Fail("send");
      done += static_cast<size_t>(n);
    }
  }
  void read(std::string* in) {
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) Fail("recv");
    in->append(buf, static_cast<size_t>(n));
  }
  int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  if (mib == 0) Fail("usage: upload_bench [MiB] [folder]");
  if (!benchutil::EnoughFreeSpace(dir, 2 * mib, 512)) return 1;
  vlog::InstallFilters({});  // the chunks' FINEST records would swamp the output
  const std::string work = benchutil::MakeKeyedWorkDir(dir, "upload_bench", kBenchKey);
  std::filesystem::create_directories(work + "/dat");
  Check(datalayer::CreateCatalogue(work + "/dat/file.dat", kBenchKey), "create catalogue");
  datalayer::VelmoraDB db;
  db.SetKeyBase(work);
  Check(db.Init(work + "/dat/file.dat"), "open catalogue");
  process::SvcConf conf;
  conf.SetUploadPath(work + "/up");
  conf.SetThumbRootPath(work + "/thumbs");
  localfile::ThumbProcess tp;
  tp.TObj.Init("/bin/true", "/bin/true");

  restapi::HttpService link;
  link.listenHost = "127.0.0.1";
  link.InitHttpService(db, tp, "0", conf);
  link.StartHttpService();
  const uint16_t port = link.WaitListening(std::chrono::seconds(10));
  if (port == 0) Fail("the server does not listen");
  Client client(port);
  restapi::AppLoginInfo info;
  Check(link.CreateAppLoginInfo(&info), "pairing code");
  const std::string auth =
      client.Post("/auth", json{{"RegCode", info.RegCode}, {"DeviceName", "Bench"}, {"DeviceUUID", "b1"}}.dump())
          .at("AuthCode");

  std::printf("upload_bench: %zu MiB in %zu MiB chunks over loopback\n", mib, kChunk >> 20);
  std::string content(mib << 20, '\0');
  std::mt19937_64 rng(42);
  for (size_t i = 0; i + 8 <= content.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&content[i], &v, 8);
  }
  std::vector<std::string> encoded;
  for (size_t at = 0; at < content.size(); at += kChunk) {
    encoded.push_back(util::Base64Encode(std::string_view(content).substr(at, kChunk)));
  }

  // Baseline: decode each chunk and write it, then flush the file.
  const std::string plain = work + "/baseline.bin";
  auto baseline = [&] {
    std::filesystem::remove(plain);
    const double start = benchutil::Now();
    platform::fs::File f;
    Check(platform::fs::File::OpenForUpdate(plain, &f), "open baseline");
    uint64_t at = 0;
    std::string data;
    for (const std::string& text : encoded) {
      Check(util::Base64Decode(text, &data), "decode");
      Check(f.WriteAt(at, data.data(), data.size()), "write");
      at += data.size();
    }
    Check(f.Sync(), "sync");
    const double took = benchutil::Now() - start;
    std::filesystem::remove(plain);
    return took;
  };

  // The upload; each run sends other content (its first byte differs).
  struct UploadRun {
    std::string name;
    std::string announcement;
    std::vector<std::string> bodies;
  };
  auto prepare = [&](int run) {
    content[0] = static_cast<char>(run + 1);
    encoded[0] = util::Base64Encode(std::string_view(content).substr(0, kChunk));
    const std::string md5 = util::GetStrMD5(content, true);
    UploadRun u;
    u.name = "bench" + std::to_string(run) + ".bin";
    u.announcement = json{{"Method", "upload_request"}, {"SvrUUID", util::GetSvrUUID()}, {"AuthCode", auth},
                          {"FName", u.name}, {"FTSize", content.size()}, {"FMd5", md5},
                          {"FAddDate", "1523000000000"}}
                         .dump();
    for (size_t i = 0; i < encoded.size(); ++i) {
      const size_t len = std::min(kChunk, content.size() - i * kChunk);
      u.bodies.push_back(json{{"Method", "upload_data"}, {"SvrUUID", util::GetSvrUUID()}, {"AuthCode", auth},
                              {"FMd5", md5}, {"FOffset", i * kChunk}, {"FDataLen", len}, {"FData", encoded[i]}}
                             .dump());
    }
    return u;
  };
  auto upload = [&](const UploadRun& u) {
    const double start = benchutil::Now();
    if (client.Post("/uploadrequest", u.announcement).at("Result") != 0) Fail("announcement refused");
    json last;
    for (const std::string& body : u.bodies) last = client.Post("/file", body);
    const double took = benchutil::Now() - start;
    if (last.at("Result") != 16) Fail("the upload did not complete");
    return took;
  };

  // Taken in turns, each right after the other's file was removed: on virtual
  // machines that hand freed memory back to the host after a while, writing
  // into memory freed seconds before costs many times more than into memory
  // freed just now, so both sides start from the same state. The request
  // bodies are made before the clock starts.
  double base = 1e30, up = 1e30;
  std::string previous;
  for (int run = 0; run < kRepeats; ++run) {
    const UploadRun u = prepare(run);
    if (!previous.empty()) std::filesystem::remove(previous);
    base = std::min(base, baseline());  // removes its file at once
    up = std::min(up, upload(u));
    previous = work + "/up/Bench(b1)/2018-04/" + u.name;
  }

  const double mb = static_cast<double>(mib);
  std::printf("decode + write + flush : %8.3f s  %8.1f MiB/s\n", base, mb / base);
  std::printf("upload over loopback   : %8.3f s  %8.1f MiB/s\n", up, mb / up);
  std::printf("ratio baseline / upload: %8.2f   (target: at least 0.5)\n", base / up);
  std::filesystem::remove_all(work);
  return 0;
}
