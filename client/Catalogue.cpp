#include "Catalogue.h"

#include "Inputs.h"
#include "util/labelnames.h"

namespace vlctl {

const char* KindName(int32_t fileAttr) {
  switch (fileAttr) {
    case 1: return "photo";
    case 2: return "video";
    case 4: return "audio";
    default: return "unknown";
  }
}

bool IsUserLabel(int32_t id) { return id >= 1 && id < 100000000; }

std::string EnglishName(const RPCService::FileLabel& l) {
  return util::EnglishLabelName(l.FileLabelId, l.LabelName, l.LabelDetail);
}

Outcome FindLabel(const std::map<int32_t, RPCService::FileLabel>& labels, const std::string& key,
                  RPCService::FileLabel* out) {
  int32_t id = 0;
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
    if (ParseId(key, &id) && key != "0") return Usage("\"" + key + "\" is not a label id");
    auto it = labels.find(key == "0" ? 0 : id);
    if (it == labels.end()) return Refused("no label " + key);
    *out = it->second;
    return Done();
  }
  std::vector<const RPCService::FileLabel*> found;
  for (const auto& [k, l] : labels) {
    if (l.LabelName == key || (!EnglishName(l).empty() && EnglishName(l) == key)) found.push_back(&l);
  }
  if (found.empty()) return Refused("no label \"" + key + "\"");
  if (found.size() > 1) {
    std::string ids;
    for (const auto* l : found) ids += (ids.empty() ? "" : ", ") + std::to_string(l->FileLabelId);
    return Refused("several labels are called \"" + key + "\" (ids " + ids + "): name one by its id");
  }
  *out = *found[0];
  return Done();
}

Outcome ListLabels(Service& s, std::map<int32_t, RPCService::FileLabel>* out) {
  if (Outcome o = s.NotImporting()) return o;
  if (auto e = s.rpc().GetFileLabels(out)) return s.Failed("GetFileLabels", e);
  // While an import runs the service answers one placeholder under the key 0.
  auto root = out->find(0);
  if (out->size() == 1 && root != out->end() && root->second.LabelName != "全部文件" && root->second.LabelLevel == 0 &&
      root->second.LabelType == 0 && root->second.CreateTime.empty()) {
    return Refused("the service is importing files; try again once the import has ended");
  }
  return Done();
}

Outcome LookUpFiles(Service& s, const std::vector<std::string>& ids, std::vector<RPCService::FileInfo>* out) {
  std::vector<int32_t> parsed;
  for (const std::string& t : ids) {
    int32_t id = 0;
    if (Outcome o = ParseId(t, &id)) return o;
    parsed.push_back(id);
  }
  if (Outcome o = s.NotImporting()) return o;
  std::string missing;
  for (int32_t id : parsed) {
    std::optional<RPCService::FileInfo> f;
    if (auto e = s.rpc().GetFileInfoByFileId(id, &f)) return s.Failed("GetFileInfoByFileId", e);
    if (!f || f->FileDetailId == 0) {
      missing += (missing.empty() ? "no file " : ", ") + std::to_string(id);
      continue;
    }
    out->push_back(std::move(*f));
  }
  if (!missing.empty()) return Refused(missing);
  return FillKinds(s, out);
}

Outcome FillKinds(Service& s, std::vector<RPCService::FileInfo>* files) {
  if (files->empty()) return Done();
  std::map<int32_t, RPCService::FileType> types;
  if (auto e = s.rpc().GetFileTypes(&types)) return s.Failed("GetFileTypes", e);
  for (RPCService::FileInfo& f : *files) {
    auto it = types.find(f.FileTypeId);
    if (it == types.end()) continue;
    f.FileAttr = it->second.FileAttr;
    f.FileType = it->second.FileType;
  }
  return Done();
}

}  // namespace vlctl
