#include "webgallery/GalleryHandler.h"

#include <cinttypes>
#include <cstdlib>
#include <exception>
#include <map>

#include <nlohmann/json.hpp>

#include "app/Core.h"
#include "datalayer/database.h"
#include "localfile/importsetup.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "util/fileutil.h"
#include "util/importroot.h"
#include "util/labelnames.h"
#include "util/labelrules.h"
#include "util/pairlink.h"
#include "webgallery/Assets.h"
#include "webgallery/ByteRange.h"
#include "webgallery/DuplicateReport.h"
#include "webgallery/FileServe.h"
#include "webgallery/ImportFolder.h"
#include "webgallery/JsonAnswer.h"
#include "webgallery/MediaType.h"
#include "webgallery/MetadataAnswer.h"
#include "webgallery/PngSize.h"
#include "webgallery/PreviewAnswer.h"
#include "webgallery/RequestRules.h"

namespace webgallery {

namespace {

using nlohmann::json;
using platform::AppendJsonString;
using platform::http::Request;
using platform::http::Response;

constexpr int64_t kDeviceParent = util::kDevicesLabelId;
constexpr int64_t kRecycleBin = util::kRecycleBinLabelId;
constexpr int kDefaultPage = 120;
// The start reason of imports started from the page, as a local client's.
constexpr int64_t kGalleryStartReason = 1;
constexpr size_t kMaxSelection = 1000;
constexpr size_t kMaxName = 200;
constexpr size_t kMaxTitle = 1000;
constexpr size_t kMaxNote = 20000;

const char kCsp[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; media-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string ContentTypeOfAsset(const std::string& name) {
  auto ends = [&](const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    return name.size() >= n && name.compare(name.size() - n, n, ext) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of `key` in a query string, decoded; empty when absent.
std::string QueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(pos, amp - pos);
    const size_t eq = part.find('=');
    if (part.substr(0, eq) == key) return eq == std::string::npos ? "" : PercentDecode(part.substr(eq + 1));
    pos = amp + 1;
  }
  return "";
}

// A catalogue id: 1 to 2^31-1 written in digits.
bool ParseId(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t v = std::strtoll(s.c_str(), nullptr, 10);
  if (v < 1 || v > 2147483647) return false;
  *out = v;
  return true;
}

// The path's segments after "/api/".
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

std::string ThumbUrl(int64_t id, const std::string& md5) {
  return "/api/files/" + std::to_string(id) + "/thumb?v=" + md5;
}

// True when the file has a thumbnail path and a regular file lies there. A
// row may name a thumbnail that could not be made; the page then shows its
// placeholder without asking for it. An audio file's row names the thumbnail
// folder itself, which is no thumbnail.
bool ThumbExists(const std::string& path) {
  platform::fs::FileStatus st;
  return !path.empty() && !platform::fs::Stat(path, &st) && st.is_regular;
}

// Whether a file of this kind has a thumbnail at all: audio files have none.
bool KindHasThumbnail(datalayer::FileAttr attr) { return attr != datalayer::FileAttr::kAudio; }

// One card of the listing, appended as JSON: {"id", "name", "time",
// "size", "kind", "media", "state", "thumb", "thumbExists", "width",
// "height"}; the last two are the thumbnail's pixels, null when its header
// could not be read. Written without a document: a page of cards is most of
// the listing's answer.
void AppendCard(std::string* out, const datalayer::FileCard& c, bool thumbExists, const PngSize& px) {
  const MediaType type = MediaTypeOf(c.FileName);
  out->append("{\"id\":").append(std::to_string(c.FileId)).append(",\"name\":");
  AppendJsonString(out, c.FileName);
  out->append(",\"time\":");
  AppendJsonString(out, c.CreateTime);
  out->append(",\"size\":").append(std::to_string(c.FileSize));
  out->append(",\"kind\":\"").append(ShownName(type.shown));
  out->append("\",\"media\":\"").append(datalayer::FileAttrWord(c.FileAttr));
  out->append("\",\"state\":").append(std::to_string(c.FileState)).append(",\"thumb\":");
  if (c.HasThumbnail && KindHasThumbnail(c.FileAttr)) {
    AppendJsonString(out, ThumbUrl(c.FileId, c.FileMD5));
  } else {
    out->append("null");
  }
  out->append(",\"thumbExists\":").append(thumbExists ? "true" : "false");
  if (px.width > 0) {
    out->append(",\"width\":").append(std::to_string(px.width));
    out->append(",\"height\":").append(std::to_string(px.height));
  } else {
    out->append(",\"width\":null,\"height\":null");
  }
  out->push_back('}');
}

// The import's progress and outcome for the page. Files of unknown type
// count among the files looked at; the outcome says what became of them.
json ImportState(const localfile::LoadProgress& p, bool report) {
  json skipped = json::array();
  size_t pos = 0;
  while (pos < p.SkippedPaths.size()) {
    size_t nl = p.SkippedPaths.find('\n', pos);
    if (nl == std::string::npos) nl = p.SkippedPaths.size();
    if (nl > pos) skipped.push_back(p.SkippedPaths.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return {{"running", p.Running()},
          {"ended", p.TPState == localfile::kLoadFinished},
          {"stopped", p.Stopped},
          {"thumbnailsNotMade", p.ThumbnailsNotMade},
          {"firstThumbnailFailure", p.FirstThumbnailFailure},
          {"total", p.TotalMediaFiles + p.TotalUnknownFiles},
          {"done", p.ProcMediaFiles + p.ProcUnknownFiles},
          {"images", p.TotalImageFiles},
          {"videos", p.TotalVideoFiles},
          {"audios", p.TotalAudioFiles},
          {"unknown", p.TotalUnknownFiles},
          {"root", p.SrcRootPath},
          {"current", p.CurProcFileName},
          {"report", report},
          {"outcome",
           {{"newPhotos", p.NewImageFiles},
            {"newVideos", p.NewVideoFiles},
            {"newAudio", p.NewAudioFiles},
            {"already", p.AlreadyCatalogued},
            {"duplicates", p.Duplicates},
            {"moved", p.MovedFiles},
            {"reread", p.Options.Reread},
            {"datesMended", p.DatesMended},
            {"placesAdded", p.PlacesAdded},
            {"unknown", p.TotalUnknownFiles},
            {"failed", p.FailedFiles},
            {"skipped", p.SkippedEntries},
            {"skippedPaths", skipped},
            {"skippedLinks", p.SkippedLinks},
            {"skippedFolders", p.SkippedFolders},
            {"special", p.SpecialFiles},
            {"thumbsNotMade", p.ThumbnailsNotMade},
            {"thumbFailure", p.FirstThumbnailFailure},
            {"stopped", p.Stopped},
            {"error", p.EndError}}}};
}

// The filter of a listing from its query: bin=1, from, to, labels=1,2,
// any=1 (at least one of the labels, not every one) and q, the words the
// files' names, titles or notes hold.
bool ParseFilter(const std::string& query, datalayer::FilePageQuery* q, std::string* why) {
  q->recycled = QueryValue(query, "bin") == "1";
  q->text = QueryValue(query, "q");
  q->from = QueryValue(query, "from");
  q->to = QueryValue(query, "to");
  q->anyLabel = QueryValue(query, "any") == "1";
  const std::string labelList = QueryValue(query, "labels");
  size_t pos = 0;
  while (!labelList.empty() && pos <= labelList.size()) {
    size_t comma = labelList.find(',', pos);
    if (comma == std::string::npos) comma = labelList.size();
    int64_t id = 0;
    if (!ParseId(labelList.substr(pos, comma - pos), &id)) {
      *why = "a label id is wrong";
      return false;
    }
    q->labelIds.push_back(id);
    pos = comma + 1;
  }
  return true;
}

// The trimmed text of `field` in `body`, at most `most` bytes; false when
// absent or not a text.
bool TextField(const json& body, const char* field, size_t most, std::string* out) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) return false;
  std::string s = it->get<std::string>();
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
  s.erase(0, b);
  if (s.size() > most) return false;
  *out = std::move(s);
  return true;
}

// The paths the page shows a view at: the timeline and the duplicate report.
bool IsPageRoute(const std::string& path) { return path == "/" || path == "/duplicates"; }

using util::IsUserLabel;


// The RPC handler's error, logged; the page gets a plain message.
void Failed(Response* out, const char* what, const Error& err) {
  LOG_ERRORF("web gallery: %s: %s", what, err.message().c_str());
  WriteJsonError(out, 500, std::string(what) + " failed");
}

}  // namespace

void AddSecurityHeaders(Response* out) {
  out->headers.emplace_back("Content-Security-Policy", kCsp);
  out->headers.emplace_back("X-Content-Type-Options", "nosniff");
  out->headers.emplace_back("X-Frame-Options", "DENY");
  out->headers.emplace_back("Referrer-Policy", "no-referrer");
  out->headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

GalleryHandler::GalleryHandler(app::Core* core, GalleryConfig config)
    : core_(core), config_(std::move(config)), hosts_(AllowedHosts(config_.host, config_.port)) {
  if (config_.previewFolder.empty()) {
    LOG_WARNING("web gallery: no thumbnail folder, so no previews: HEIF, TIFF and raw photos show as thumbnails");
    return;
  }
  auto cache = std::make_unique<PreviewCache>(config_.previewFolder, config_.previewCapBytes);
  if (Error err = cache->Open()) {
    LOG_ERRORF("web gallery: previews are off: %s", err.message().c_str());
    return;
  }
  previewCache_ = std::move(cache);
  previews_ = std::make_unique<PreviewMaker>(previewCache_.get());
}

bool GalleryHandler::Importing() const { return core_->import().Running(); }

void GalleryHandler::UsePort(const std::string& port) { hosts_ = AllowedHosts(config_.host, port); }

bool GalleryHandler::ServesOnIoThread(const Request& request) {
  // The page's files are in memory, and a thumbnail whose place a listing
  // noted needs no catalogue lookup: both are answered at once (a file's
  // bytes are read on the I/O thread in any case, piece by piece as they
  // are sent). Everything else reads the catalogue on a worker.
  const std::string& t = request.target;
  if (t.compare(0, 4, "/api") != 0) return true;
  if (t.compare(0, 11, "/api/files/") != 0) return false;
  const size_t slash = t.find('/', 11);
  const size_t q = t.find('?');
  int64_t id = 0;
  std::string path;
  return slash != std::string::npos && q != std::string::npos && t.compare(slash, q - slash, "/thumb") == 0 &&
         ParseId(t.substr(11, slash - 11), &id) && thumbs_.Find(id, QueryValue(t.substr(q + 1), "v"), &path);
}

void GalleryHandler::Refuse(platform::http::Refusal why, Response* out) {
  switch (why) {
    case platform::http::Refusal::kBodyTooLarge:
      WriteJsonError(out, 413, "Request body too large");
      break;
    case platform::http::Refusal::kBusy:
      WriteJsonError(out, 503, "Service busy");
      break;
    case platform::http::Refusal::kMalformed:
      WriteJsonError(out, 400, "Bad request");
      break;
  }
  AddSecurityHeaders(out);
}

void GalleryHandler::Serve(const Request& r, Response* out) {
  const Decision d = DecideRequest(r, hosts_);
  if (d.verdict == Verdict::kMisdirected) {
    WriteJsonError(out, 421, d.why);
  } else if (d.verdict == Verdict::kForbidden) {
    WriteJsonError(out, 403, d.why);
  } else {
    const size_t q = r.target.find('?');
    const std::string path = r.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : r.target.substr(q + 1);
    try {
      route(r, path, query, out);
    } catch (const std::exception& e) {
      LOG_ERRORF("web gallery: %s %s: %s", r.method.c_str(), path.c_str(), e.what());
      WriteJsonError(out, 500, "Internal Server Error");
    }
  }
  AddSecurityHeaders(out);
}

void GalleryHandler::route(const Request& r, const std::string& path, const std::string& query, Response* out) {
  const bool get = r.method == "GET" || r.method == "HEAD";
  // ---- the page ----
  if (path.compare(0, 5, "/api/") != 0) {
    if (!get) return WriteJsonError(out, 405, "Method not allowed");
    // The page's own routes are the page; the icon also answers to the name
    // browsers ask for unbidden.
    const std::string name = IsPageRoute(path)          ? "index.html"
                             : path == "/favicon.ico" ? "icon.svg"
                                                      : path.substr(1);
    const Asset* a = name.find('/') == std::string::npos ? FindAsset(name) : nullptr;
    if (a == nullptr) return WriteJsonError(out, 404, "Resource not found");
    const std::string etag = std::string("\"") + a->digest + "\"";
    out->headers.emplace_back("ETag", etag);
    out->headers.emplace_back("Cache-Control", "no-cache");
    if (NoneMatchHits(r.Header("If-None-Match"), etag)) {
      out->status = 304;
      return;
    }
    out->status = 200;
    out->headers.emplace_back("Content-Type", ContentTypeOfAsset(a->name));
    out->body.assign(reinterpret_cast<const char*>(a->data), a->size);
    return;
  }

  // Without a catalogue every answer would be empty: the page shows the
  // service's own "not ready: ..." words instead.
  if (!core_->files().Ready()) return WriteJsonError(out, 503, core_->files().NotReady());

  const std::vector<std::string> seg = Segments(path.substr(5));
  const size_t n = seg.size();
  json body;
  if (!get) {
    body = json::parse(r.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return WriteJsonError(out, 400, "the body is not a JSON object");
  }
  auto wrongMethod = [&] { WriteJsonError(out, 405, "Method not allowed"); };

  // ---- reads ----
  if (n == 1 && seg[0] == "overview") {
    if (!get) return wrongMethod();
    // One read whatever the catalogue's size: the months of every file and
    // the stored labels with their counts (recycled files left out).
    json months = json::array(), labels = json::array(), devices = json::array();
    std::vector<datalayer::MonthCount> counts;
    std::vector<catalogue::LabelCount> all;
    if (Error err = core_->files().Overview(&counts, &all)) return Failed(out, "reading the counts", err);
    for (const auto& m : counts) months.push_back({{"month", m.Month}, {"count", m.Count}});
    int64_t bin = 0;
    std::string binName = "Recycle bin";
    for (const auto& [l, files] : all) {
      const int64_t id = l.FileLabelId;
      // The parent lets the sidebar put children under it.
      if (IsUserLabel(id)) {
        labels.push_back({{"id", id}, {"name", l.LabelName}, {"count", files}, {"parent", l.FFileLabel}});
      }
      if (l.FFileLabel == kDeviceParent && id != kDeviceParent && l.LabelType != 32) {
        devices.push_back({{"id", id}, {"name", l.LabelName}, {"count", files}});
      }
      if (id == kRecycleBin) {
        bin = files;
        binName = util::EnglishLabelName(id, l.LabelName, l.LabelDetail);
      }
    }
    return WriteJson(out, {{"months", months}, {"labels", labels}, {"devices", devices}, {"bin", bin},
                           {"binName", binName.empty() ? "Recycle bin" : binName}, {"busy", Importing()}});
  }
  if (n == 1 && seg[0] == "count") {
    if (!get) return wrongMethod();
    datalayer::FilePageQuery q;
    std::string why;
    if (!ParseFilter(query, &q, &why)) return WriteJsonError(out, 400, why);
    int64_t total = 0;
    if (Error err = core_->files().CountFiles(q, &total)) {
      if (err.message().compare(0, 13, "ListFilePage:") == 0) return WriteJsonError(out, 400, err.message().substr(14));
      return Failed(out, "counting the files", err);
    }
    return WriteJson(out, {{"total", total}, {"importing", Importing()}});
  }
  if (n == 1 && seg[0] == "files") {
    if (!get) return wrongMethod();
    datalayer::FilePageQuery q;
    std::string why;
    if (!ParseFilter(query, &q, &why)) return WriteJsonError(out, 400, why);
    const std::string limit = QueryValue(query, "limit");
    q.limit = kDefaultPage;
    if (!limit.empty()) {
      int64_t l = 0;
      if (!ParseId(limit, &l) || l > datalayer::VelmoraDB::kMaxPage) {
        return WriteJsonError(out, 400, "limit is 1 to 1000");
      }
      q.limit = static_cast<int>(l);
    }
    const std::string cid = QueryValue(query, "cid");
    if (!cid.empty()) {
      if (!ParseId(cid, &q.cursorId)) return WriteJsonError(out, 400, "the page cursor is wrong");
      q.hasCursor = true;
      q.cursorTime = QueryValue(query, "ct");
    }
    std::vector<datalayer::FileCard> cards;
    if (Error err = core_->files().FilePage(q, &cards)) {
      // The page's own checks: dates, label count and limit.
      if (err.message().compare(0, 13, "ListFilePage:") == 0) return WriteJsonError(out, 400, err.message().substr(14));
      return Failed(out, "listing the files", err);
    }
    std::string text = "{\"files\":[";
    text.reserve(cards.size() * 200 + 100);
    for (size_t i = 0; i < cards.size(); ++i) {
      if (i) text.push_back(',');
      // The grid sizes each cell by its thumbnail's proportions. A file the
      // header's read cannot open may still be there (a link): it is looked at.
      PngSize px;
      bool exists = false;
      if (cards[i].HasThumbnail && KindHasThumbnail(cards[i].FileAttr)) {
        exists = ReadPngSize(cards[i].ThumbnailPath, &px) != PngRead::kNoFile || ThumbExists(cards[i].ThumbnailPath);
      }
      AppendCard(&text, cards[i], exists, px);
      if (exists) thumbs_.Put(cards[i].FileId, cards[i].FileMD5, cards[i].ThumbnailPath);
    }
    text += "],\"next\":";
    if (static_cast<int>(cards.size()) == q.limit) {
      text += "{\"ct\":";
      AppendJsonString(&text, cards.back().CreateTime);
      text += ",\"cid\":" + std::to_string(cards.back().FileId) + "}";
    } else {
      text += "null";
    }
    text += "}";
    WriteJson(out, nullptr);
    out->body = std::move(text);
    return;
  }
  if (n == 1 && seg[0] == "devices") {
    if (!get) return wrongMethod();
    std::vector<datalayer::PairedDevice> devices;
    if (Error err = core_->devices().Paired(&devices)) return Failed(out, "listing the devices", err);
    json list = json::array();
    for (const auto& d : devices) list.push_back({{"name", d.ClientName}, {"uuid", d.ClientUUID}, {"lastLogin", d.LoginTime}});
    return WriteJson(out, {{"devices", list}});
  }
  if (n == 1 && seg[0] == "duplicates") {
    if (!get) return wrongMethod();
    const localfile::LoadProgress p = core_->import().Progress();
    ReportFacts facts;
    facts.running = p.Running();
    facts.endedHere = p.TPState == localfile::kLoadFinished;
    facts.grouped = p.Duplicates + p.MovedFiles;
    facts.fileExists = !core_->import().ReportFile().empty();
    switch (DecideDuplicateReport(facts)) {
      case ReportAnswer::kEmpty:
        return WriteJson(out, {{"name", "duplicateFile"}, {"srcpath", p.SrcRootPath}, {"running", facts.running},
                               {"files", json::array()}});
      case ReportAnswer::kMissing:
        return WriteJsonError(out, 404, "no import has made a duplicate report yet");
      case ReportAnswer::kFile:
        break;
    }
    FileAnswer a;
    a.path = config_.appDir + "/dfile/dfile.json";
    a.contentType = kJsonType;
    a.etagBase = "report";
    a.cacheControl = "no-cache";
    return ServeFile(r, a, out);
  }
  if (n == 1 && seg[0] == "import") {
    if (get) {
      // The poll keeps the busy flag in step, as a local client's polling
      // does; the answer comes from the same snapshot of the engine.
      std::string report;
      const localfile::LoadProgress p = core_->import().Poll(&report);
      return WriteJson(out, ImportState(p, !report.empty()));
    }
    std::string typed, folder;
    if (!TextField(body, "path", 4096, &typed)) return WriteJsonError(out, 400, "give the folder as a full path, starting with /");
    if (Error err = CheckImportFolder(typed, &folder)) return WriteJsonError(out, 400, err.message());
    localfile::LoadOptions options;
    const auto reread = body.find("reread");
    if (reread != body.end()) {
      if (!reread->is_boolean()) return WriteJsonError(out, 400, "reread is true or false");
      options.Reread = reread->get<bool>();
    }
    // No root inside another: a folder inside a catalogued root is imported
    // as that root with the folder as its sub-folder, as vlctl does.
    std::vector<std::string> rootPaths;
    for (const auto& rp : core_->import().RootPaths()) rootPaths.push_back(rp.RFilePath);
    const util::ImportPlace place = util::FoldIntoRoots(rootPaths, folder, "");
    app::ImportStart start;
    if (Error err = core_->import().Start(kGalleryStartReason, place.root, place.sub, options, &start)) {
      LOG_INFOF("web gallery: import not started: %s", err.message().c_str());
      return WriteJsonError(out, 400, "the import did not start: " + err.message());
    }
    if (!start.started) return WriteJsonError(out, 409, "an import is already running");
    return WriteJson(out, {{"started", true}, {"root", place.root}, {"sub", place.sub}, {"holds", place.holds}});
  }
  if (n == 1 && seg[0] == "pairing") {
    if (get) return wrongMethod();
    std::string text;
    if (Error err = core_->devices().PairingText(&text)) return Failed(out, "making a pairing code", err);
    std::string svg;
    if (!config_.qrSvg) return WriteJsonError(out, 500, "no QR code maker");
    if (Error err = config_.qrSvg(text, &svg)) return Failed(out, "drawing the QR code", err);
    // The links that open the phone's page in its browser, the default route's first.
    json browser = json::array();
    for (const std::string& link : util::BrowserPairingLinks(text)) {
      std::string linkSvg;
      if (Error err = config_.qrSvg(link, &linkSvg)) return Failed(out, "drawing the QR code", err);
      browser.push_back({{"link", link}, {"svg", linkSvg}});
    }
    return WriteJson(out, {{"text", text}, {"svg", svg}, {"browser", browser}});
  }

  // ---- one file ----
  int64_t fileId = 0;
  if (n >= 2 && seg[0] == "files" && ParseId(seg[1], &fileId)) {
    if (n == 2) {
      if (!get) return wrongMethod();
      datalayer::FileInfo rec;
      bool found = false;
      if (Error err = core_->files().FileRecord(fileId, &rec, &found)) return Failed(out, "reading the file", err);
      if (!found) return WriteJsonError(out, 404, "no such file");
      const datalayer::FileInfo* info = &rec;
      std::vector<datalayer::FileLabel> linked;
      if (Error err = core_->labels().OfFile(fileId, &linked)) return Failed(out, "reading the file's labels", err);
      json labels = json::array();
      for (const auto& l : linked) {
        if (IsUserLabel(l.FileLabelId)) labels.push_back({{"id", l.FileLabelId}, {"name", l.LabelName}});
      }
      const MediaType type = MediaTypeOf(info->FileName);
      const PreviewWay way = PreviewWayOf(info->FileName, core_->files().ThumbKindOf(*info));
      // The record read here carries no kind: a sound is known by its name, as the page shows it.
      const bool hasThumb = KindHasThumbnail(info->FileAttr) && type.shown != Shown::kAudio;
      json place = nullptr;
      if (info->Lat != 0 || info->Long != 0) place = {{"lat", info->Lat / 1e6}, {"long", info->Long / 1e6}};
      const std::string id = std::to_string(fileId);
      return WriteJson(out, {{"id", fileId},
                             {"name", info->FileName},
                             {"time", info->CreateTime},
                             {"size", info->FileSize},
                             {"kind", ShownName(type.shown)},
                             {"state", info->FileState},
                             {"title", info->Title},
                             {"note", info->FileDetail},
                             {"place", place},
                             {"labels", labels},
                             {"thumb", info->ThumbnailPath.empty() || !hasThumb ? json(nullptr)
                                                                                : json(ThumbUrl(fileId, info->FileMD5))},
                             {"thumbExists", hasThumb && ThumbExists(info->ThumbnailPath)},
                             // The service's look: the viewer says so in place of a failed download.
                             {"notFoundAt",
                              util::FileIsExist(info->FilePath) ? json(nullptr) : json(info->FilePath)},
                             {"original", "/api/files/" + id + "/original"},
                             {"preview", way == PreviewWay::kNone ? json(nullptr) : json(PreviewUrl(fileId, info->FileMD5))},
                             {"download", "/api/files/" + id + "/original?download=1"}});
    }
    if (n == 3 && seg[2] == "thumb") {
      if (!get) return wrongMethod();
      // A grid's requests follow its listing, which noted where each lies.
      const std::string digest = QueryValue(query, "v");
      FileAnswer a;
      if (thumbs_.Find(fileId, digest, &a.path)) {
        a.contentType = "image/png";
        a.etagBase = "t" + digest;
        a.cacheControl = "private, max-age=31536000, immutable";
        return ServeFile(r, a, out);
      }
    }
    if (n == 3 && (seg[2] == "thumb" || seg[2] == "original" || seg[2] == "preview")) {
      if (!get) return wrongMethod();
      datalayer::FileInfo f;
      bool found = false;
      if (Error err = core_->files().FileRow(fileId, &f, &found)) return Failed(out, "reading the file", err);
      if (!found) return WriteJsonError(out, 404, "no such file");
      if (seg[2] == "preview") {
        f.FileType = static_cast<datalayer::ThumbKind>(core_->files().ThumbKindOf(f));
        return ServePreview(r, query, f, core_->files().RootOf(f), previewCache_.get(), previews_.get(),
                            core_->import().SetUp(), out);
      }
      FileAnswer a;
      if (seg[2] == "thumb") {
        if (f.ThumbnailPath.empty() || !KindHasThumbnail(f.FileAttr) ||
            MediaTypeOf(f.FileName).shown == Shown::kAudio || !ThumbExists(f.ThumbnailPath)) {
          return WriteJsonError(out, 404, "the file has no thumbnail");
        }
        a.path = f.ThumbnailPath;
        a.contentType = "image/png";
        a.etagBase = "t" + f.FileMD5;
        // A thumbnail asked for under its content digest never changes.
        const bool byDigest = QueryValue(query, "v") == f.FileMD5;
        a.cacheControl = byDigest ? "private, max-age=31536000, immutable" : "private, no-cache";
        if (byDigest) thumbs_.Put(fileId, f.FileMD5, f.ThumbnailPath);
      } else {
        a.path = f.FilePath;
        a.root = core_->files().RootOf(f);
        const MediaType type = MediaTypeOf(f.FileName);
        a.contentType = type.contentType;
        a.etagBase = f.FileMD5;
        a.cacheControl = "private, no-cache";
        // What a browser must not render (raw photos, unknown types) is only
        // ever saved.
        if (QueryValue(query, "download") == "1" || type.shown == Shown::kDownload) a.downloadName = f.FileName;
      }
      return ServeFile(r, a, out);
    }
    if (n == 3 && seg[2] == "metadata") {
      if (!get) return wrongMethod();
      return ServeMetadata(core_->details().Meta(), fileId, out);
    }
    if (n == 3 && seg[2] == "detail") {
      if (get) return wrongMethod();
      std::string title, note;
      if (!TextField(body, "title", kMaxTitle, &title) || !TextField(body, "note", kMaxNote, &note)) {
        return WriteJsonError(out, 400, "title (up to 1000 bytes) and note (up to 20000 bytes) are texts");
      }
      catalogue::FilesChanged saved;
      if (Error err = core_->details().SaveText(fileId, title, note, &saved)) {
        return Failed(out, "saving the title and note", err);
      }
      if (!saved.refused.empty()) return WriteJsonError(out, 404, "no such file");
      return WriteJson(out, {{"saved", true}});
    }
  }

  // ---- several files ----
  if (n == 1 && seg[0] == "selection") {
    if (get) return wrongMethod();
    std::string action;
    if (!TextField(body, "action", 20, &action)) return WriteJsonError(out, 400, "action is missing");
    auto ids = body.find("ids");
    if (ids == body.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxSelection) {
      return WriteJsonError(out, 400, "ids is a list of 1 to 1000 file ids");
    }
    std::vector<int64_t> files;
    for (const auto& v : *ids) {
      if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 2147483647) {
        return WriteJsonError(out, 400, "a file id is wrong");
      }
      files.push_back(v.get<int64_t>());
    }
    int64_t label = 0;
    if (action == "label" || action == "unlabel") {
      auto l = body.find("label");
      if (l == body.end() || !l->is_number_integer() || !IsUserLabel(l->get<int64_t>())) {
        return WriteJsonError(out, 400, "label is a user label's id");
      }
      label = l->get<int64_t>();
    } else if (action == "delete") {
      auto c = body.find("confirm");
      if (c == body.end() || !c->is_boolean() || !c->get<bool>()) {
        return WriteJsonError(out, 400, "deleting for good needs \"confirm\": true");
      }
    } else if (action != "trash" && action != "restore") {
      return WriteJsonError(out, 400, "action is label, unlabel, trash, restore or delete");
    }
    // Unknown ids are reported and left; the others change in one step.
    std::vector<datalayer::FileInfo> records;
    std::vector<int64_t> absent;
    if (Error err = core_->files().FileRecords(files, &records, &absent)) return Failed(out, "reading the files", err);
    json missing = absent;
    if (records.empty()) return WriteJson(out, {{"done", 0}, {"unchanged", 0}, {"missing", missing}});
    std::vector<int64_t> found;
    for (const auto& f : records) found.push_back(f.FileId);
    if (action == "delete") {
      // Deleting for good takes the file off the disk too.
      for (int64_t id : found) thumbs_.Forget(id);
      catalogue::FilesChanged deleted;
      if (Error err = core_->bin().DeleteFiles(found, &deleted)) return Failed(out, "deleting the files", err);
      if (!deleted.refused.empty()) return WriteJsonError(out, 400, deleted.refused);
      return WriteJson(out, {{"done", deleted.changed}, {"unchanged", 0}, {"missing", missing}});
    }
    catalogue::FilesChanged changed;
    Error err;
    if (action == "label" || action == "unlabel") {
      err = core_->labels().Tag(found, label, action == "label", &changed);
    } else {
      err = core_->bin().Recycle(found, action == "trash", &changed);
      if (action == "trash") {
        for (int64_t id : found) thumbs_.Forget(id);
      }
    }
    if (err) return Failed(out, "changing the files", err);
    if (!changed.refused.empty()) return WriteJsonError(out, 400, changed.refused);
    return WriteJson(out, {{"done", changed.changed}, {"unchanged", changed.unchanged}, {"missing", missing}});
  }

  // ---- labels ----
  if (n >= 1 && seg[0] == "labels") {
    if (get) return wrongMethod();
    app::Labels& cat = core_->labels();
    catalogue::LabelChanged changed;
    std::string name;
    int64_t id = 0;
    if (n >= 2 && (!ParseId(seg[1], &id) || !IsUserLabel(id))) return WriteJsonError(out, 404, "no such label");
    if (n == 1 || n == 2) {
      if (!TextField(body, "name", kMaxName, &name) || name.empty()) return WriteJsonError(out, 400, "a label needs a name");
    }
    Error err;
    if (n == 1) {
      err = cat.Add(name, 0, "", &changed);
    } else if (n == 2) {
      err = cat.Rename(id, name, &changed);
    } else if (n == 3 && seg[2] == "delete") {
      auto with = body.find("withChildren");
      err = cat.Delete(id, with != body.end() && with->is_boolean() && with->get<bool>(), &changed);
    } else {
      return WriteJsonError(out, 404, "Resource not found");
    }
    if (err) return Failed(out, "changing the label", err);
    if (!changed.refused.empty()) {
      return WriteJsonError(out, changed.refused.compare(0, 8, "no label") == 0 ? 404 : 409, changed.refused);
    }
    if (n == 3) return WriteJson(out, {{"deleted", id}, {"deletedIds", changed.deletedIds}, {"name", changed.name}});
    return WriteJson(out, {{"id", changed.id}, {"name", changed.name}});
  }
  WriteJsonError(out, 404, "Resource not found");
}

}  // namespace webgallery
