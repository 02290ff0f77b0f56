// RpcFakeHandler: a test double behind the RPC method table.
//
// Every operation answers from its arguments so that a client can tell they
// were decoded: Result records carry the sum of the integer arguments as ID
// and the text arguments joined by "|" as Error; lists echo their inputs.
// Special arguments: DeleteFileLabel(-1) fails, DeleteFileLabel(-2) throws;
// GetFileInfoByFileId(0) and GetFileOfDetailById(0) answer no record,
// GetFileOfLabelIds(0) an empty list.
// Header-only, so benchmarks and fuzz targets can use it too. Thread-safe: it
// keeps no state beyond an atomic call count.
#pragma once

#include <atomic>
#include <stdexcept>

#include "thriftservice/RPCService/thriftservice.h"

namespace testutil {

// Most overrides count the call, fill `*ret` and return an empty Error for success. Those that
// hand over to Changed, Label or Two leave the counting to that helper, so adding an increment to
// them would count a call twice.
class RpcFakeHandler : public RPCService::ThriftService {
 public:
  using Res = std::optional<RPCService::Result_>;

  // Raised before a method looks at its arguments, so calls that fail or throw are counted too.
  // Atomic because handlers may run on several threads at once.
  std::atomic<int> calls{0};

  // Builds the common reply record. `text` is taken by value and moved in, and stays empty for
  // methods that have only numbers to report.
  static RPCService::Result_ R(int32_t id, std::string text = "") {
    RPCService::Result_ r;
    r.ID = id;
    r.Error = std::move(text);
    return r;
  }
  // Only the ID varies. The other values are picked to strain an encoder: a name with a two-byte
  // UTF-8 character, a negative number, and a size of 5368709120 that does not fit in 32 bits.
  static RPCService::FileInfo SampleFileInfo(int32_t id) {
    RPCService::FileInfo f;
    f.FileId = id;
    f.FileTypeId = 2;
    f.FileAttr = 1;
    f.FileType = 1;
    f.FileName = "b\xC3\xA4r.jpg";
    f.FileSize = 5LL * 1024 * 1024 * 1024;
    f.FileMD5 = "0123456789ABCDEF0123456789ABCDEF";
    f.Lat = -31950000;
    f.Long = 115860000;
    f.FileDetail = "detail";
    return f;
  }
  // Varies in ID and name only; fields not set here, such as EndDate, keep their defaults.
  static RPCService::FileLabel SampleLabel(int32_t id, std::string name) {
    RPCService::FileLabel l;
    l.FileLabelId = id;
    l.FFileLabel = 0;
    l.LabelLevel = 1;
    l.LabelName = std::move(name);
    l.LabelType = 32;
    l.BeginDate = "2018-04-04";
    return l;
  }

  // The ID is a sum, so both integers must arrive: FileLabelId 5 with FFileLabel 2 answers 7.
  Error AddFileLabel(const RPCService::FileLabel& l, Res* ret) override {
    ++calls;
    *ret = R(l.FileLabelId + l.FFileLabel, l.LabelName);
    return Error();
  }
  // Echoes EndDate as well as the name, so name "a" with end date "b" answers "a|b".
  Error UpateFileLabel(const RPCService::FileLabel& l, Res* ret) override {
    ++calls;
    *ret = R(l.FileLabelId, l.LabelName + "|" + l.EndDate);
    return Error();
  }
  // This and the next three methods answer alike through Two, so a reply shows that the arguments
  // arrived but not which of the four methods ran.
  Error DeleteFileByFileId(int32_t a, int32_t b, Res* ret) override { return Two(a, b, ret); }
  Error DeleteFilesByFileId(int32_t a, int32_t b, Res* ret) override { return Two(a, b, ret); }
  Error RemoveFileToRecycleByFileId(int32_t a, int32_t b, Res* ret) override { return Two(a, b, ret); }
  Error RestoreFileFromRecycleByFileId(int32_t a, int32_t b, Res* ret) override { return Two(a, b, ret); }
  // Offers both ways a handler can go wrong: -1 returns an Error with text, -2 throws out of the
  // call. In either case `*ret` is not touched. Other IDs are echoed with an empty text.
  Error DeleteFileLabel(int32_t labelId, Res* ret) override {
    ++calls;
    if (labelId == -1) return Error("catalogue is not open");
    if (labelId == -2) throw std::runtime_error("handler fault");
    *ret = R(labelId);
    return Error();
  }
  // Sums all three arguments: 1, 2 and 3 answer 6.
  Error DeleteFileLabelRelate(int32_t a, int32_t b, int32_t c, Res* ret) override {
    ++calls;
    *ret = R(a + b + c);
    return Error();
  }
  Error SaveFileLabelRelate(int32_t a, int32_t b, int32_t c, Res* ret) override {
    ++calls;
    *ret = R(a + b + c);
    return Error();
  }
  // The text tells an absent list from an empty one, which the sum cannot do. With a = 1, b = 2
  // and ids 3 and 4 the answer is 10 and "list"; without ids it is 3 and "none".
  Error SaveFileLabelRelates(int32_t a, int32_t b, const std::optional<std::vector<int32_t>>& ids,
                             Res* ret) override {
    ++calls;
    int32_t sum = a + b;
    if (ids) for (int32_t v : *ids) sum += v;
    *ret = R(sum, ids ? "list" : "none");
    return Error();
  }
  // Takes no arguments, so the reply is fixed; the two paths differ, which shows up fields that
  // were swapped.
  Error GetAppConfig(std::optional<RPCService::AppConfig>* ret) override {
    ++calls;
    RPCService::AppConfig c;
    c.ThumbRootPath = "/srv/VelmoraThumb";
    c.UploadPath = "/srv/Velmora";
    *ret = c;
    return Error();
  }
  Error GetCatalogueState(std::optional<RPCService::CatalogueState>* ret) override {
    ++calls;
    RPCService::CatalogueState c;
    c.Ready = true;
    c.CataloguePath = "/srv/vl/dat/file.dat";
    *ret = c;
    return Error();
  }
  Error GetAppLoginInfo(std::string* ret) override {
    ++calls;
    *ret = "V:1;IP:127.0.0.1;PORT:1012;RCODE:TESTCODE;";
    return Error();
  }
  // The numbers run from 1 to 8 without a repeat, so a field decoded into the wrong place changes
  // the result visibly.
  Error GetBatchFileLoadState(std::optional<RPCService::FileLoadPrcInfo>* ret) override {
    ++calls;
    RPCService::FileLoadPrcInfo p;
    p.State = 1;
    p.TotalMediaFiles = 2;
    p.ProcMediaFiles = 3;
    p.TotalImageFiles = 4;
    p.TotalVideoFiles = 5;
    p.TotalAudioFiles = 6;
    p.TotalUnknownFiles = 7;
    p.ProcUnknownFiles = 8;
    p.SrcRootPath = "/photos";
    p.CurrentFileName = "/photos/a.jpg";
    p.ThumbnailFileName = "/thumb/A.png";
    p.TaskResultFile = "";
    *ret = p;
    return Error();
  }
  // The two coordinates carry the lowest and highest 32-bit integers, the edge cases for encoding
  // signed numbers.
  Error GetComputerInfo(std::optional<RPCService::ComputerInfo>* ret) override {
    ++calls;
    RPCService::ComputerInfo c;
    c.PCUUID = "D756E6547656E69";
    c.Lat = -2147483648;
    c.Long = 2147483647;
    *ret = c;
    return Error();
  }
  Error GetFileDetails(std::optional<std::map<int32_t, RPCService::FileDetail>>* ret) override {
    ++calls;
    ret->emplace();  // present and empty
    return Error();
  }
  // For ID 0 `*ret` keeps what the caller passed in, so it reads as no record only if it was empty
  // before the call.
  Error GetFileInfoByFileId(int32_t fileId, std::optional<RPCService::FileInfo>* ret) override {
    ++calls;
    if (fileId != 0) *ret = SampleFileInfo(fileId);
    return Error();
  }
  // Hands the records over one at a time instead of returning a map. Keys have to go in ascending
  // order, 7 before 9; a refused Put turns into an error, and the second is not tried after the
  // first was refused.
  Error GetFileInfos(platform::thrift::TMapSink<RPCService::FileInfo>* ret) override {
    ++calls;
    if (!ret->Put(7, SampleFileInfo(7)) || !ret->Put(9, SampleFileInfo(9))) return Error("keys out of order");
    return Error();
  }
  Error GetFileLabels(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) override {
    ++calls;
    // The map must exist before it is dereferenced below; doing so on an empty optional is
    // undefined. The key used is the same as the label's own ID.
    ret->emplace();
    (**ret)[100000001] = SampleLabel(100000001, "2018-04");
    return Error();
  }
  // The argument comes back in FileDetailId while FileId is fixed at 3, so a client that mixes up
  // the two fields is noticed.
  Error GetFileOfDetailById(int32_t id, std::optional<RPCService::FileDetail>* ret) override {
    ++calls;
    if (id == 0) return Error();
    RPCService::FileDetail d;
    d.FileId = 3;
    d.FileDetailId = id;
    d.CreateTime = "20180404120000";
    d.Title = "title";
    d.FileDetail = "about";
    *ret = d;
    return Error();
  }
  Error GetFileOfLabelIds(int32_t fileId, std::optional<std::vector<int32_t>>* ret) override {
    ++calls;
    *ret = std::vector<int32_t>{};
    // ID 7 answers 7 and 8. For 0 the empty list assigned before stays, which differs on the
    // client side from no list.
    if (fileId != 0) *ret = std::vector<int32_t>{fileId, fileId + 1};
    return Error();
  }
  // Two labels with consecutive IDs and different names make the order of the list checkable: file
  // 4 answers 4 "one", then 5 "two".
  Error GetFileOfLabels(int32_t fileId, std::optional<std::vector<RPCService::FileLabel>>* ret) override {
    ++calls;
    *ret = std::vector<RPCService::FileLabel>{SampleLabel(fileId, "one"), SampleLabel(fileId + 1, "two")};
    return Error();
  }
  Error GetFileRootPaths(std::optional<std::vector<RPCService::RootPath>>* ret) override {
    ++calls;
    RPCService::RootPath p;
    p.FileLoadPathId = 1;
    p.ImportTime = "2018-04-04 12:00:00";
    p.RFilePath = "/photos";
    p.RThumbnailPath = "/thumb";
    *ret = std::vector<RPCService::RootPath>{p};
    return Error();
  }
  // A single entry whose map key equals its FileTypeId, so key and value can be checked against
  // each other.
  Error GetFileTypes(std::optional<std::map<int32_t, RPCService::FileType>>* ret) override {
    ++calls;
    RPCService::FileType t;
    t.FileTypeId = 2;
    t.FileAttr = 1;
    t.FileType = 1;
    t.FileThumb = 1;
    t.FileTypeName = "JPEG";
    t.FileExName = "jpg";
    ret->emplace();
    (**ret)[2] = t;
    return Error();
  }
  // Returns the arguments in their order of declaration, with the name as its length in bytes, not
  // characters: a three-letter name with one two-byte letter counts as 4.
  Error GetLabelOfFileIds(int32_t labelId, int32_t parentLabelId, const std::string& labelName,
                          int32_t labelType, std::optional<std::vector<int32_t>>* ret) override {
    ++calls;
    *ret = std::vector<int32_t>{labelId, parentLabelId, static_cast<int32_t>(labelName.size()), labelType};
    return Error();
  }
  Error GetServiceVersion(std::string* ret) override {
    ++calls;
    *ret = "1.0.3.20180404";
    return Error();
  }
  // Answers a plain integer in place of a record. FileId 3 and FileDetailId 4 give 3004, so both
  // can be read off while FileDetailId is between 0 and 999.
  Error SaveFileOfDetail(const RPCService::FileDetail& d, int32_t* ret) override {
    ++calls;
    *ret = d.FileId * 1000 + d.FileDetailId;
    return Error();
  }
  // The two times are reported by length, followed by the label IDs: two 8-character times and
  // label 5 answer 8, 8, 5. Absent and empty label lists give the same reply.
  Error SearchFiles(const std::string& beginTime, const std::string& endTime,
                    const std::optional<std::vector<int32_t>>& labelIds,
                    std::optional<std::vector<int32_t>>* ret) override {
    ++calls;
    std::vector<int32_t> out{static_cast<int32_t>(beginTime.size()), static_cast<int32_t>(endTime.size())};
    if (labelIds) out.insert(out.end(), labelIds->begin(), labelIds->end());
    *ret = out;
    return Error();
  }
  // There is nothing to echo, so the reply is ID 0 with an empty text, the same as
  // StopBatchFileLoad gives.
  Error SetMakeImageThumbnail(Res* ret) override {
    ++calls;
    *ret = R(0);
    return Error();
  }
  // The separator shows where one path ends: "/a" and "b" answer "/a|b", and an empty `sub` still
  // leaves the "|".
  Error StartBatchFileLoad(const std::string& root, const std::string& sub, Res* ret) override {
    ++calls;
    *ret = R(0, root + "|" + sub);
    return Error();
  }
  Error StopBatchFileLoad(Res* ret) override {
    ++calls;
    *ret = R(0);
    return Error();
  }
  Error UpdateAppConfig(const RPCService::AppConfig& c, Res* ret) override {
    ++calls;
    *ret = R(0, c.ThumbRootPath + "|" + c.UploadPath);
    return Error();
  }
  Error UpdateFileInfoCreateTime(const std::string& createTime, const std::string& fileMd5, Res* ret) override {
    ++calls;
    *ret = R(0, createTime + "|" + fileMd5);
    return Error();
  }
  // The number and both texts return in one record, with `root` before `thumb`, so a swapped pair
  // is visible.
  Error UpdateFileRootPath(int32_t pathId, const std::string& root, const std::string& thumb, Res* ret) override {
    ++calls;
    *ret = R(pathId, root + "|" + thumb);
    return Error();
  }
  // Of the options only Reread is echoed, as the ID; the paths are joined as in
  // StartBatchFileLoad.
  Error StartImport(const std::string& root, const std::string& sub, const RPCService::ImportOptions& o,
                    Res* ret) override {
    ++calls;
    *ret = R(o.Reread, root + "|" + sub);
    return Error();
  }
  Error GetImportOutcome(std::optional<RPCService::ImportOutcome>* ret) override {
    ++calls;
    RPCService::ImportOutcome o;
    o.State = 3;
    o.SkippedPaths = "a: b";
    *ret = o;
    return Error();
  }
  // This system's own catalogue methods: each answers a value made of its arguments.
  using Files = std::optional<std::vector<RPCService::FileInfo>>;
  using Ids = std::optional<std::vector<int32_t>>;
  // The query is folded into a single file record: Limit travels as FileId, and Terms and Sort are
  // joined in FileName.
  Error ListFiles(const RPCService::FileQuery& q, Files* ret) override {
    ++calls;
    RPCService::FileInfo f;
    f.FileId = q.Limit;
    f.FileName = q.Terms + "|" + q.Sort;
    *ret = std::vector<RPCService::FileInfo>{f};
    return Error();
  }
  Error GetFileRecords(const Ids& ids, Files* ret) override {
    ++calls;
    std::vector<RPCService::FileInfo> out;
    // An absent list is treated like an empty one, and both answer a present, empty list. Order
    // and duplicates are kept: 4, 4, 2 gives three records.
    for (int32_t id : ids.value_or(std::vector<int32_t>{})) {
      RPCService::FileInfo f;
      f.FileId = id;
      out.push_back(f);
    }
    *ret = out;
    return Error();
  }
  Error GetLabelCounts(std::optional<std::vector<RPCService::FileLabel>>* ret) override {
    ++calls;
    RPCService::FileLabel l;
    l.FileLabelId = 5;
    l.FileCount = 2;
    *ret = std::vector<RPCService::FileLabel>{l};
    return Error();
  }
  Error GetMonthCounts(std::optional<std::vector<RPCService::MonthCount>>* ret) override {
    ++calls;
    RPCService::MonthCount m;
    m.Month = "2022-07";
    m.Count = 6;
    *ret = std::vector<RPCService::MonthCount>{m};
    return Error();
  }
  Error GetCatalogueCounts(std::optional<RPCService::CatalogueCounts>* ret) override {
    ++calls;
    RPCService::CatalogueCounts c;
    c.Photos = 280;
    // Above 4294967295, so a count cut to 32 bits would be noticed.
    c.Bytes = 5000000000LL;
    *ret = c;
    return Error();
  }
  // The label comes back in Unchanged, positive here and negated by UntagFiles: label 7 answers 7
  // or -7, which tells the two calls apart.
  Error TagFiles(const Ids& ids, int32_t label, std::optional<RPCService::FilesChanged>* ret) override {
    return Changed(ids, label, ret);
  }
  Error UntagFiles(const Ids& ids, int32_t label, std::optional<RPCService::FilesChanged>* ret) override {
    return Changed(ids, -label, ret);
  }
  // Without a label to echo, a fixed number marks the call: 1 here, 2 for RestoreFiles and 3 for
  // DeleteFiles.
  Error TrashFiles(const Ids& ids, std::optional<RPCService::FilesChanged>* ret) override { return Changed(ids, 1, ret); }
  Error RestoreFiles(const Ids& ids, std::optional<RPCService::FilesChanged>* ret) override {
    return Changed(ids, 2, ret);
  }
  // The parent's ID is returned as the ID of the label; no new one is made up.
  Error AddLabel(const std::string& name, int32_t parent, const std::string& detail,
                 std::optional<RPCService::LabelChanged>* ret) override {
    return Label(parent, name + "|" + detail, ret);
  }
  Error RenameLabel(int32_t id, const std::string& name, std::optional<RPCService::LabelChanged>* ret) override {
    return Label(id, name, ret);
  }
  // The flag is added to the ID, so 5 with 1 answers 6, and the name is empty.
  Error DeleteLabel(int32_t id, int32_t withChildren, std::optional<RPCService::LabelChanged>* ret) override {
    return Label(id + withChildren, "", ret);
  }
  // The ID appears both as a number and inside a text, and LengthMs is negative to exercise the
  // sign.
  Error GetFileMetadata(int32_t fileId, std::optional<RPCService::FileMetadata>* ret) override {
    ++calls;
    RPCService::FileMetadata m;
    m.FileId = fileId;
    m.Make = "make-" + std::to_string(fileId);
    m.LengthMs = -1;
    *ret = m;
    return Error();
  }
  Error GetLabelListing(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) override {
    ++calls;
    RPCService::FileLabel l;
    l.FileLabelId = 6;
    l.BeginDate = "2022-07-01";
    *ret = std::map<int32_t, RPCService::FileLabel>{{6, l}};
    return Error();
  }
  // Answers the ID plus one, so a reply cannot be mistaken for the request's own number.
  Error GetLinkedLabels(int32_t fileId, std::optional<std::vector<RPCService::FileLabel>>* ret) override {
    ++calls;
    RPCService::FileLabel l;
    l.FileLabelId = fileId + 1;
    *ret = std::vector<RPCService::FileLabel>{l};
    return Error();
  }
  Error GetFileText(int32_t fileId, std::optional<RPCService::FileDetail>* ret) override {
    ++calls;
    RPCService::FileDetail d;
    d.FileId = fileId;
    d.Title = "title";
    *ret = d;
    return Error();
  }
  // Adds the ID and both flags, so 5, 1 and 0 answer 6; a sum cannot say which flag was set. Title
  // and note are joined in the Error text even though the call succeeds.
  Error SaveFileText(int32_t fileId, int32_t setTitle, const std::string& title, int32_t setNote,
                     const std::string& note, std::optional<RPCService::FilesChanged>* ret) override {
    ++calls;
    RPCService::FilesChanged c;
    c.Changed = fileId + setTitle + setNote;
    c.Error = title + "|" + note;
    *ret = c;
    return Error();
  }
  Error DeleteFiles(const Ids& ids, std::optional<RPCService::FilesChanged>* ret) override {
    return Changed(ids, 3, ret);
  }
  // The values are given by position here and in the next two methods, so they depend on the order
  // of the fields in the RPC structs.
  Error GetWatchStatus(std::optional<RPCService::WatchStatus>* ret) override {
    ++calls;
    *ret = RPCService::WatchStatus{1, 2, 5, 100, 0, 0, 3, ""};
    return Error();
  }
  Error GetWatchChanges(std::optional<std::vector<RPCService::WatchChange>>* ret) override {
    ++calls;
    *ret = std::vector<RPCService::WatchChange>{{"/p/new.jpg", "new", "2026-01-02 03:04:05"}};
    return Error();
  }
  // `stale` comes back as the last value of the second item; the first item is fixed and ends in
  // 0.
  Error CheckFiles(int32_t stale, std::optional<std::vector<RPCService::FileCheckItem>>* ret) override {
    ++calls;
    *ret = std::vector<RPCService::FileCheckItem>{{1, 7, "/p/a.jpg", 0}, {3, 0, "/mnt/usb", stale}};
    return Error();
  }

 private:
  // Reports the number of IDs, not the IDs themselves, and 0 for an absent list. `tag` goes into
  // Unchanged as the mark of the calling method, so that field is no real count here.
  Error Changed(const Ids& ids, int32_t tag, std::optional<RPCService::FilesChanged>* ret) {
    ++calls;
    RPCService::FilesChanged c;
    c.Changed = static_cast<int32_t>(ids ? ids->size() : 0);
    c.Unchanged = tag;
    *ret = c;
    return Error();
  }
  // Shared by the label-changing calls, which fold their arguments into one number and one text
  // before they get here.
  Error Label(int32_t id, const std::string& name, std::optional<RPCService::LabelChanged>* ret) {
    ++calls;
    RPCService::LabelChanged c;
    c.Id = id;
    c.Name = name;
    *ret = c;
    return Error();
  }
  // A sum does not show the order of its arguments: 2, 3 and 3, 2 both answer 5.
  Error Two(int32_t a, int32_t b, Res* ret) {
    ++calls;
    *ret = R(a + b);
    return Error();
  }
};

}  // namespace testutil
