// The web gallery's two figures:
//  - the first page of the timeline of a 100,000-file catalogue, answered
//    over HTTP as the page asks for it (JSON included), against listing the
//    same rows alone: the same statement stepped in-process on a connection
//    of its own (target: at most 1.3 times), beside the round trip of an
//    answer that costs nothing to make, the least the page can cost;
//  - the sidebar's overview (months of every file, labels and devices with
//    their counts) over HTTP on the same catalogue with 40 labels over half
//    its files (target: at most 100 ms), against the one-call listing of
//    every file by the catalogue operations in the same run, and the
//    filter's whole count ("120 of 240 shown");
//  - thumbnails per second from the gallery (owner lookups aside), after
//    the page's listing as the grid asks for them, against a bare static
//    file server over the same files (event-driven Boost.Beast on as many I/O
//    threads as the gallery, each file opened and sent with Beast's file
//    body), over 1 and 8 keep-alive connections (target: at least 0.7 of the
//    bare rate).
// Both servers run in this process on ephemeral loopback ports; the clients
// are the same synchronous Beast client for both.
//
// Usage: gallery_bench [seconds per rate, default 3] [folder, default /tmp]
#include <utility>  // before Asio: GCC 12 in C++20 mode needs it first

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "localfile/fileprocess.h"
#include "platform/log/Logger.h"
#include "platform/sql/DB.h"
#include "support/BenchCatalogue.h"
#include "platform/sql/Tx.h"
#include "process/SvcConf.h"
#include "support/BenchUtil.h"
#include "app/Core.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "webgallery/GalleryServer.h"

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using benchutil::BeginFill;
using benchutil::Check;
using benchutil::Now;

const char kBenchKey[] = "6A11E4B06A11E4B06A11E4B06A11E4B06A11E4B06A11E4B06A11E4B06A11E4B0";
constexpr int kFiles = 100000;
constexpr int kThumbs = 500;
constexpr int kPage = 120;

std::string Digest(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032X", i);
  return buf;
}

// `files` photos under one root, each with its detail and link, over six
// years; the first `thumbs` have a thumbnail file of 8 to 24 KiB in
// `thumbDir` (a PNG header, then noise) and are the newest, so that the
// first page is of files with thumbnails, whose sizes the listing reads.
void Populate(const std::string& path, int files, const std::string& root, const std::string& thumbDir, int thumbs) {
  std::unique_ptr<sql::DB> db;
  std::unique_ptr<sql::Tx> tx = BeginFill(path, kBenchKey, &db);
  std::unique_ptr<sql::Stmt> rootRow, file, detail, link;
  Check(tx->Prepare("INSERT INTO FileLoadPath(ImportTime, RFilePath, RThumbnailPath) VALUES ('2020-01-01 00:00:00',?,?)",
                    &rootRow), "prepare");
  Check(rootRow->Exec({root, thumbDir}), "root");
  Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, ModifyTime, "
                    "FileSize, FileMD5, FilePath, ThumbnailPath) VALUES (2,1,?,'2020-01-01 00:00:00',?,?,123456,?,?,?)",
                    &file), "prepare");
  Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) VALUES (?,'20200101000000','20200101000000')",
                    &detail), "prepare");
  Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link), "prepare");
  std::mt19937 rng(7);
  std::string bytes;
  for (int i = 0; i < files; ++i) {
    const int day = static_cast<int>(rng() % (6 * 365)) + (i < thumbs ? 6 * 365 : 0);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 2015 + day / 365, 1 + day % 365 / 31 % 12,
                  1 + day % 28, static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                  static_cast<int>(rng() % 60));
    const std::string name = "IMG_" + std::to_string(i) + ".jpg";
    const std::string md5 = Digest(i);
    std::string thumb;
    if (i < thumbs) {
      thumb = "/" + md5 + ".png";
      bytes.resize(8192 + rng() % 16384);
      for (char& c : bytes) c = static_cast<char>(rng());
      static const char kHead[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x40\0\0\0\xf0";  // 320 x 240
      bytes.replace(0, sizeof kHead - 1, kHead, sizeof kHead - 1);
      FILE* f = std::fopen((thumbDir + thumb).c_str(), "wb");
      if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror("thumbnail");
        std::exit(1);
      }
    }
    sql::ExecResult res;
    Check(file->Exec({name, when, when, md5, "/" + name, thumb}, &res), "file");
    const int64_t fileId = res.last_insert_id;
    Check(detail->Exec({fileId}, &res), "detail");
    Check(link->Exec({fileId, res.last_insert_id}), "link");
  }
  rootRow.reset();
  file.reset();
  detail.reset();
  link.reset();
  Check(tx->Commit(), "commit");
}

// The baseline file server: event-driven, on as many I/O threads as the
// gallery has (each running an I/O context of its own, connections handed to
// them in turn), each request's file (by name, in `dir`) opened and sent with
// Beast's file body.
class BareFileServer {
 public:
  BareFileServer(std::string dir, int threads) : dir_(std::move(dir)) {
    for (int i = 0; i < threads; ++i) contexts_.push_back(std::make_unique<net::io_context>(1));
    acceptor_ = std::make_unique<tcp::acceptor>(*contexts_[0], tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    accept();
    for (auto& c : contexts_) {
      guards_.push_back(net::make_work_guard(*c));
      threads_.emplace_back([&c] { c->run(); });
    }
  }
  ~BareFileServer() {
    guards_.clear();
    for (auto& c : contexts_) c->stop();
    for (auto& t : threads_) t.join();
  }
  uint16_t Port() const { return acceptor_->local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket s, const std::string& dir) : sock(std::move(s)), dir(dir) {}
    void read() {
      req = {};
      bhttp::async_read(sock, buf, req, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return;
        self->answer();
      });
    }
    void answer() {
      auto res = std::make_shared<bhttp::response<bhttp::file_body>>();
      beast::error_code ec;
      res->body().open((dir + std::string(req.target())).c_str(), beast::file_mode::scan, ec);
      if (ec) return;
      res->result(bhttp::status::ok);
      res->set(bhttp::field::content_type, "image/png");
      res->keep_alive(req.keep_alive());
      res->prepare_payload();
      bhttp::async_write(sock, *res, [self = shared_from_this(), res](beast::error_code e, size_t) {
        if (!e) self->read();
      });
    }
    tcp::socket sock;
    const std::string& dir;
    beast::flat_buffer buf;
    bhttp::request<bhttp::empty_body> req;
  };

  void accept() {
    net::io_context& target = *contexts_[next_++ % contexts_.size()];
    acceptor_->async_accept(target, [this](beast::error_code ec, tcp::socket s) {
      if (ec) return;
      s.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(s), dir_)->read();
      accept();
    });
  }

  std::string dir_;
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  size_t next_ = 0;
  std::vector<std::thread> threads_;
};

// A keep-alive client connection.
struct Client {
  net::io_context ioc;
  tcp::socket s{ioc};
  beast::flat_buffer buf;
  std::string host;
  explicit Client(uint16_t port) : host("127.0.0.1:" + std::to_string(port)) {
    s.connect({net::ip::make_address("127.0.0.1"), port});
    s.set_option(tcp::no_delay(true));
    // Room for a whole page's answer: a read takes what the socket holds, as
    // a browser's would, not 512 bytes at a time.
    buf.reserve(64 * 1024);
  }
  // The body of GET `target`; exits unless the answer is `status`.
  size_t Get(const std::string& target, unsigned status = 200) {
    bhttp::request<bhttp::empty_body> req(bhttp::verb::get, target, 11);
    req.set(bhttp::field::host, host);
    bhttp::write(s, req);
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res);
    if (res.result_int() != status) {
      std::fprintf(stderr, "GET %s answered %u: %s\n", target.c_str(), res.result_int(), res.body().c_str());
      std::exit(1);
    }
    return res.body().size();
  }
};

// Requests per second over `conns` connections for `seconds`, each client
// walking the targets from its own start.
double Rate(uint16_t port, const std::vector<std::string>& targets, int conns, double seconds) {
  std::atomic<bool> stop{false};
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < conns; ++c) {
    threads.emplace_back([&, c] {
      Client client(port);
      long n = 0;
      for (size_t i = static_cast<size_t>(c) * 61; !stop.load(std::memory_order_relaxed); ++i, ++n) {
        client.Get(targets[i % targets.size()]);
      }
      total += n;
    });
  }
  const double t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  return static_cast<double>(total.load()) / (Now() - t0);
}

// The listing's statement for the first page, prepared (as every catalogue
// read prepares its statement) and stepped with every column read.
double RowsAlone(sql::DB& db) {
  const double t0 = Now();
  std::unique_ptr<sql::Stmt> stmt;
  Check(db.Prepare("SELECT A.FileId, (SELECT B.FileDetailId FROM File2FileDetail B WHERE B.FileId=A.FileId ORDER BY "
                   "B.rowid LIMIT 1) AS DetailId, A.FileName, A.CreateTime, A.FileSize, A.FileMD5, A.FileState, "
                   "A.ThumbnailPath<>'', D.FileAttr, D.FileType FROM MediaFile A, FileType D WHERE "
                   "D.FileTypeId=A.FileTypeId AND A.FileState!=2 AND EXISTS (SELECT 1 FROM File2FileDetail C WHERE "
                   "C.FileId=A.FileId) ORDER BY A.CreateTime DESC, A.FileId DESC LIMIT ?",
                   &stmt), "prepare");
  Check(stmt->Query({static_cast<int64_t>(kPage)}), "query");
  size_t rows = 0, bytes = 0;
  while (stmt->Next()) {
    ++rows;
    for (int c : {2, 3, 5}) bytes += stmt->TextView(c).size();
    bytes += static_cast<size_t>(stmt->Int(0) + stmt->Int(1) + stmt->Int(4) + stmt->Int(6) + stmt->Int(7) +
                                 stmt->Int(8) + stmt->Int(9)) & 1;
  }
  const double t = Now() - t0;
  if (rows != kPage || bytes == 0) {
    std::fprintf(stderr, "the statement gave %zu rows\n", rows);
    std::exit(1);
  }
  return t;
}

// This thread's processor time in seconds.
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const std::string base = argc > 2 ? argv[2] : "/tmp";
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output
  if (!benchutil::EnoughFreeSpace(base, 150, 512)) return 1;
  const std::string work = benchutil::MakeKeyedWorkDir(base, "gallery_bench", kBenchKey);
  const std::string path = work + "/gallery.dat";
  const std::string thumbs = work + "/thumbs";
  std::filesystem::create_directories(thumbs);
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  double t0 = Now();
  Populate(path, kFiles, work + "/photos", thumbs, kThumbs);
  std::printf("built %d files (%d thumbnails) in %.1f s\n", kFiles, kThumbs, Now() - t0);

  datalayer::VelmoraDB db;
  db.SetKeyBase(work);
  Check(db.Init(path), "init");
  process::SvcConf conf;
  localfile::ThumbProcess engine;
  thriftservice::ThriftServiceImpl rpc;
  rpc.Init(db, engine, conf);
  app::Core core(db, rpc.EngineLink(), nullptr);
  rpc.UseCore(&core);
  webgallery::GalleryConfig config;
  config.host = "127.0.0.1";
  config.port = "0";
  config.appDir = work;
  webgallery::GalleryServer gallery(&core, config);
  Check(gallery.Start(nullptr), "gallery");

  // First page: best-of medians over 200 runs each, alternating.
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = kBenchKey;
  std::unique_ptr<sql::DB> own;
  Check(sql::DB::Open(opts, &own), "open");
  Client client(gallery.Port());
  const std::string first = "/api/files?limit=" + std::to_string(kPage);
  std::vector<double> page, rows;
  for (int i = 0; i < 20; ++i) {  // warm both
    client.Get(first);
    (void)RowsAlone(*own);
  }
  // The same answer made by the handler called directly: what the page
  // costs beyond the rows, without the loopback round trip and the hand-over
  // to a worker thread.
  webgallery::GalleryHandler direct(&core, config);
  direct.UsePort("1");
  platform::http::Request call;
  call.method = "GET";
  call.target = first;
  call.headers = {{"Host", "127.0.0.1:1"}};
  // The round trip of an answer that costs nothing to make: a missing page
  // file (answered on the I/O thread) and a missing API path (answered on a
  // worker thread, as the listing is).
  const std::string onIo = "/no-such-file", onWorker = "/api/no-such-path";
  std::vector<double> served, emptyIo, emptyWorker;
  size_t bytes = 0;
  // All in turn, so that a busy machine weighs on each alike.
  for (int i = 0; i < 300; ++i) {
    double s = Now();
    bytes = client.Get(first);
    page.push_back(Now() - s);
    rows.push_back(RowsAlone(*own));
    platform::http::Response answer;
    s = Now();
    direct.Serve(call, &answer);
    served.push_back(Now() - s);
    s = Now();
    client.Get(onIo, 404);
    emptyIo.push_back(Now() - s);
    s = Now();
    client.Get(onWorker, 404);
    emptyWorker.push_back(Now() - s);
  }
  {
    // The page timed is of cards with their thumbnails' sizes read.
    platform::http::Response answer;
    direct.Serve(call, &answer);
    size_t sized = 0;
    for (size_t at = 0; (at = answer.body.find("\"width\":320,\"height\":240", at)) != std::string::npos; ++at) ++sized;
    if (sized != static_cast<size_t>(kPage)) {
      std::fprintf(stderr, "the first page has %zu of %d cards with a thumbnail's size\n", sized, kPage);
      std::exit(1);
    }
  }
  const double p = Median(page), r = Median(rows), h = Median(served);
  const double eio = Median(emptyIo), ew = Median(emptyWorker);
  std::printf("first page of %d files (%zu bytes of JSON): %.3f ms over HTTP, %.3f ms the rows alone, ratio %.2f "
              "(target at most 1.3); the handler called directly %.3f ms, ratio %.2f\n",
              kPage, bytes, p * 1e3, r * 1e3, p / r, h * 1e3, h / r);
  {
    // A jump of the scrubber four years back: the page reads the month it
    // lands on and the months on either side, each by its first and last
    // day, a first page of 120 each (a month here holds about 1,400 files).
    const char* months[][2] = {
        {"2017-07-01", "2017-07-31"}, {"2017-06-01", "2017-06-30"}, {"2017-05-01", "2017-05-31"}};
    std::vector<double> jumps;
    size_t jumpBytes = 0;
    for (int i = 0; i < 40; ++i) {
      const double s = Now();
      jumpBytes = 0;
      for (const auto& m : months) {
        jumpBytes += client.Get(std::string("/api/files?from=") + m[0] + "&to=" + m[1] + "&limit=120");
      }
      jumps.push_back(Now() - s);
    }
    std::printf("a scrubber jump at %d files (three months' first pages of 120, %zu bytes of JSON): %.1f ms over HTTP, "
                "%.1f times the first page\n", kFiles, jumpBytes, Median(jumps) * 1e3, Median(jumps) / Median(page));
  }
  // The rows plus the round trip alone, with answers that cost nothing to
  // make: the least the page could cost over HTTP.
  std::printf("round trip of an empty answer: %.3f ms on the I/O thread, %.3f ms through a worker; the rows plus "
              "that round trip alone: ratio %.2f on the I/O thread, %.2f through a worker\n",
              eio * 1e3, ew * 1e3, (r + eio) / r, (r + ew) / r);

  // The overview, with labels over half the files.
  {
    catalogue::Catalogue cat(db);
    std::vector<int64_t> ids;
    for (int l = 0; l < 40; ++l) {
      catalogue::LabelChanged added;
      Check(cat.AddLabel("Label " + std::to_string(l), 0, "", &added), "label");
      if (!added.refused.empty() || added.id == 0) {
        std::fprintf(stderr, "label not added: %s\n", added.refused.c_str());
        return 1;
      }
      ids.clear();
      for (int f = 1 + l; f <= kFiles / 2; f += 40) ids.push_back(f);
      catalogue::FilesChanged tagged;
      Check(cat.TagFiles(ids, added.id, true, &tagged), "tag");
    }
    std::vector<double> overview, count, listing;
    size_t overviewBytes = 0;
    for (int i = 0; i < 3; ++i) client.Get("/api/overview");  // warm
    for (int i = 0; i < 15; ++i) {
      double s = Now();
      overviewBytes = client.Get("/api/overview");
      overview.push_back(Now() - s);
      s = Now();
      (void)client.Get("/api/count");
      count.push_back(Now() - s);
      std::vector<datalayer::FileInfo> all;
      std::string refused;
      s = Now();
      Check(cat.ListFiles(datalayer::FileSetQuery(), &all, &refused), "list");
      listing.push_back(Now() - s);
      if (all.size() != static_cast<size_t>(kFiles)) {
        std::fprintf(stderr, "the listing gave %zu files\n", all.size());
        return 1;
      }
    }
    // Its reads alone, in-process: the overview's own read, wall time and
    // this thread's processor time (on a busy machine the wall time also
    // holds the waits for a core), and the label listing's and the months'
    // reads apart.
    std::vector<double> monthsAlone, labelsAlone, readWall, readCpu;
    for (int i = 0; i < 15; ++i) {
      std::vector<datalayer::MonthCount> months;
      std::vector<catalogue::LabelCount> labels;
      const double c0 = ThreadCpu();
      double s = Now();
      Check(cat.Overview(&months, &labels), "overview");
      readWall.push_back(Now() - s);
      readCpu.push_back(ThreadCpu() - c0);
      s = Now();
      Check(cat.MonthCounts(&months), "months");
      monthsAlone.push_back(Now() - s);
      s = Now();
      Check(cat.Labels(&labels), "labels");
      labelsAlone.push_back(Now() - s);
    }
    std::printf("  its read alone: %.1f ms (%.1f ms of processor time); the label listing's counts %.1f ms, the "
                "months %.1f ms\n",
                Median(readWall) * 1e3, Median(readCpu) * 1e3, Median(labelsAlone) * 1e3, Median(monthsAlone) * 1e3);
    const double o = Median(overview), c = Median(count), l = Median(listing);
    std::printf("overview (%zu bytes of JSON): %.1f ms over HTTP (target at most 100 ms); the one-call listing of "
                "every file %.1f ms, ratio %.2f; the first page %.3f ms, ratio %.1f; the whole count %.1f ms\n",
                overviewBytes, o * 1e3, l * 1e3, o / l, p * 1e3, o / p, c * 1e3);
  }

  // Thumbnails.
  BareFileServer bare(thumbs, webgallery::GalleryLimits().io_threads);
  // The grid lists its files before it asks for their thumbnails.
  for (int from = 0; from < kThumbs; from += 500) (void)client.Get("/api/files?limit=1000");
  std::vector<std::string> ours, theirs;
  for (int i = 1; i <= kThumbs; ++i) {
    ours.push_back("/api/files/" + std::to_string(i) + "/thumb?v=" + Digest(i - 1));
    theirs.push_back("/" + Digest(i - 1) + ".png");
  }
  for (int conns : {1, 8}) {
    (void)Rate(gallery.Port(), ours, conns, 0.3);  // warm
    (void)Rate(bare.Port(), theirs, conns, 0.3);
    const double a = Rate(gallery.Port(), ours, conns, seconds);
    const double b = Rate(bare.Port(), theirs, conns, seconds);
    std::printf("thumbnails over %d connection%s: %.0f/s from the gallery, %.0f/s bare, ratio %.2f (target at least "
                "0.7)\n",
                conns, conns == 1 ? "" : "s", a, b, a / b);
  }
  gallery.Stop();
  std::filesystem::remove_all(work);
  return 0;
}
