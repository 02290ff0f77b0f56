// The gallery's routes: the table (method, path pattern, handler) and one
// small function per route. Unknown paths and wrong methods are answered by
// the table; every route reads and changes the catalogue through the
// application core (app/Core.h).
#include <map>

#include <nlohmann/json.hpp>

#include "app/Core.h"
#include "datalayer/database.h"
#include "localfile/folderwatch.h"
#include "localfile/importsetup.h"
#include "platform/base/JsonString.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "util/fileutil.h"
#include "util/importroot.h"
#include "util/labelnames.h"
#include "util/labelrules.h"
#include "util/pairlink.h"
#include "webgallery/DuplicateReport.h"
#include "webgallery/FileServe.h"
#include "webgallery/GalleryHandler.h"
#include "webgallery/GalleryRoute.h"
#include "webgallery/ImportFolder.h"
#include "webgallery/JsonAnswer.h"
#include "webgallery/MediaType.h"
#include "webgallery/MetadataAnswer.h"
#include "webgallery/PngSize.h"
#include "webgallery/PreviewAnswer.h"

namespace webgallery {

namespace {

using nlohmann::json;
using platform::AppendJsonString;
using platform::http::Request;
using platform::http::Response;
using util::IsUserLabel;

constexpr int64_t kDeviceParent = util::kDevicesLabelId;
constexpr int64_t kRecycleBin = util::kRecycleBinLabelId;
constexpr int kDefaultPage = 120;
// The start reason of imports started from the page, as a local client's.
constexpr int64_t kGalleryStartReason = 1;
constexpr size_t kMaxSelection = 1000;
constexpr size_t kMaxName = 200;
constexpr size_t kMaxTitle = 1000;
constexpr size_t kMaxNote = 20000;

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


using util::IsUserLabel;


// The HTTP status of an error's code: the one place the gallery maps them.
int StatusOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNotFound:
      return 404;
    case ErrorCode::kBadInput:
      return 400;
    case ErrorCode::kConflict:
      return 409;
    case ErrorCode::kBusy:
    case ErrorCode::kUnavailable:
      return 503;
    case ErrorCode::kNone:
    case ErrorCode::kInternal:
      break;
  }
  return 500;
}

// A failed operation's answer. A fault of the request is told with its
// reason; a fault of the service is logged, and the page gets its reason
// when it is busy or a resource is unavailable, else a plain message.
void Failed(Response* out, const char* what, const Error& err) {
  const int status = StatusOf(err.code());
  if (status >= 500) LOG_ERRORF("web gallery: %s: %s", what, err.message().c_str());
  WriteJsonError(out, status, status == 500 ? std::string(what) + " failed" : err.reason());
}

}  // namespace

// ---- the table ----

// Patterns: literal segments, {id} for a catalogue id (1 to 2^31-1), ** for
// one or more segments of any kind; "/**" alone is every path outside
// "/api/", the page's own files. The first route whose pattern and method
// fit answers; a pattern that fits with another method answers 405; no
// pattern at all, 404.
const std::vector<GalleryHandler::Route>& GalleryHandler::Routes() {
  static const std::vector<Route> routes = {
      {Method::kGet, "/**", &GalleryHandler::serveAsset},
      {Method::kGet, "/api/overview", &GalleryHandler::getOverview},
      {Method::kGet, "/api/count", &GalleryHandler::getCount},
      {Method::kGet, "/api/files", &GalleryHandler::getFiles},
      {Method::kGet, "/api/devices", &GalleryHandler::getDevices},
      {Method::kGet, "/api/duplicates", &GalleryHandler::getDuplicates},
      {Method::kGet, "/api/import", &GalleryHandler::getImport},
      {Method::kPost, "/api/import", &GalleryHandler::postImport},
      {Method::kGet, "/api/watch", &GalleryHandler::getWatch},
      {Method::kPost, "/api/pairing", &GalleryHandler::postPairing},
      {Method::kGet, "/api/files/{id}", &GalleryHandler::getFile},
      {Method::kGet, "/api/files/{id}/thumb", &GalleryHandler::getThumb},
      {Method::kGet, "/api/files/{id}/original", &GalleryHandler::getOriginal},
      {Method::kGet, "/api/files/{id}/preview", &GalleryHandler::getPreview},
      {Method::kGet, "/api/files/{id}/metadata", &GalleryHandler::getMetadata},
      {Method::kPost, "/api/files/{id}/detail", &GalleryHandler::postDetail},
      {Method::kPost, "/api/selection", &GalleryHandler::postSelection},
      {Method::kPost, "/api/labels", &GalleryHandler::postLabel},
      {Method::kPost, "/api/labels/**", &GalleryHandler::postLabel},
  };
  return routes;
}

namespace {

// Whether `path` fits `pattern`; the first {id} it names goes to `id`.
bool Fits(const std::string& pattern, const std::string& path, int64_t* id) {
  const bool api = path.compare(0, 5, "/api/") == 0;
  if (pattern == "/**") return !api;
  if (!api || pattern.compare(0, 5, "/api/") != 0) return false;
  const std::vector<std::string> want = Segments(pattern.substr(5));
  const std::vector<std::string> have = Segments(path.substr(5));
  *id = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "**") return have.size() > i;
    if (i >= have.size()) return false;
    if (want[i] == "{id}") {
      int64_t v = 0;
      if (!ParseId(have[i], &v)) return false;
      if (*id == 0) *id = v;
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  return want.size() == have.size();
}

}  // namespace

void GalleryHandler::route(const Request& r, const std::string& path, const std::string& query, Response* out) {
  const Method method = r.method == "GET" || r.method == "HEAD" ? Method::kGet : Method::kPost;
  const bool api = path.compare(0, 5, "/api/") == 0;
  json body;
  std::vector<std::string> seg;
  if (api) {
    // Without a catalogue every answer would be empty: the page shows the
    // service's own "not ready: ..." words instead.
    if (!core_->files().Ready()) return WriteJsonError(out, 503, core_->files().NotReady());
    if (method == Method::kPost) {
      body = json::parse(r.body, nullptr, /*allow_exceptions=*/false);
      if (!body.is_object()) return WriteJsonError(out, 400, "the body is not a JSON object");
    }
    seg = Segments(path.substr(5));
  }
  bool fits = false;
  for (const Route& route : Routes()) {
    int64_t id = 0;
    if (!Fits(route.pattern, path, &id)) continue;
    fits = true;
    if (route.method != method) continue;
    return (this->*route.handler)(Call{r, path, query, seg, body, out, id});
  }
  if (fits) return WriteJsonError(out, 405, "Method not allowed");
  WriteJsonError(out, 404, "Resource not found");
}

// ---- the routes ----

void GalleryHandler::getOverview(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::getCount(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  datalayer::FilePageQuery q;
  std::string why;
  if (!ParseFilter(query, &q, &why)) return WriteJsonError(out, 400, why);
  int64_t total = 0;
  if (Error err = core_->files().CountFiles(q, &total)) return Failed(out, "counting the files", err);
  return WriteJson(out, {{"total", total}, {"importing", Importing()}});
}

void GalleryHandler::getFiles(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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
  // The page's own checks (dates, label count, limit, search words) are bad input.
  if (Error err = core_->files().FilePage(q, &cards)) return Failed(out, "listing the files", err);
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

void GalleryHandler::getDevices(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  std::vector<datalayer::PairedDevice> devices;
  if (Error err = core_->devices().Paired(&devices)) return Failed(out, "listing the devices", err);
  json list = json::array();
  for (const auto& d : devices) list.push_back({{"name", d.ClientName}, {"uuid", d.ClientUUID}, {"lastLogin", d.LoginTime}});
  return WriteJson(out, {{"devices", list}});
}

void GalleryHandler::getDuplicates(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::getImport(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  // The poll keeps the busy flag in step, as a local client's polling
  // does; the answer comes from the same snapshot of the engine.
  std::string report;
  const localfile::LoadProgress p = core_->import().Poll(&report);
  return WriteJson(out, ImportState(p, !report.empty()));
}

// The folder watch: what is watched, the fallbacks and the last changes
// caught. "on" is false while no watch runs (the setting WatchFolders off);
// "changed" counts the caught files that added or moved a row.
void GalleryHandler::getWatch(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  localfile::WatchStatus s;
  const bool running = core_->watch().Status(&s);
  json fallbacks = json::array();
  for (const std::string& f : s.fallbacks) fallbacks.push_back(f);
  json recent = json::array();
  for (const localfile::WatchChange& w : s.recent) recent.push_back({{"path", w.path}, {"what", w.what}, {"when", w.when}});
  return WriteJson(out, {{"on", running && s.on},
                         {"folders", s.folders},
                         {"watches", s.watches},
                         {"bound", s.bound},
                         {"pending", s.pending},
                         {"caught", s.caught},
                         {"changed", s.changed},
                         {"waiting", s.waiting},
                         {"fallbacks", fallbacks},
                         {"recent", recent}});
}

void GalleryHandler::postImport(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::postPairing(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::getFile(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::getThumb(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  // A grid's requests follow its listing, which noted where each lies.
  const std::string digest = QueryValue(query, "v");
  FileAnswer a;
  if (thumbs_.Find(fileId, digest, &a.path)) {
    a.contentType = "image/png";
    a.etagBase = "t" + digest;
    a.cacheControl = "private, max-age=31536000, immutable";
    return ServeFile(r, a, out);
  }
  sendFile(c, "thumb");
}

void GalleryHandler::getOriginal(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  sendFile(c, "original");
}

void GalleryHandler::getPreview(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  sendFile(c, "preview");
}

void GalleryHandler::sendFile(const Call& c, const std::string& what) {
  const auto& [r, path, query, seg, body, out, fileId] = c;
  datalayer::FileInfo f;
  bool found = false;
  if (Error err = core_->files().FileRow(fileId, &f, &found)) return Failed(out, "reading the file", err);
  if (!found) return WriteJsonError(out, 404, "no such file");
  if (what == "preview") {
    f.FileType = static_cast<datalayer::ThumbKind>(core_->files().ThumbKindOf(f));
    return ServePreview(r, query, f, core_->files().RootOf(f), previewCache_.get(), previews_.get(),
                        core_->import().SetUp(), out);
  }
  FileAnswer a;
  if (what == "thumb") {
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

void GalleryHandler::getMetadata(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  return ServeMetadata(core_->details().Meta(), fileId, out);
}

void GalleryHandler::postDetail(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::postSelection(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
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

void GalleryHandler::postLabel(const Call& c) {
  [[maybe_unused]] const auto& [r, path, query, seg, body, out, fileId] = c;
  const size_t n = seg.size();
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
    return WriteJsonError(out, StatusOf(changed.refusal), changed.refused);
  }
  if (n == 3) return WriteJson(out, {{"deleted", id}, {"deletedIds", changed.deletedIds}, {"name", changed.name}});
  return WriteJson(out, {{"id", changed.id}, {"name", changed.name}});
}

}  // namespace webgallery
