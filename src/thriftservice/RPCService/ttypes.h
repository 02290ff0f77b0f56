// Written by tools/rpcgen/rpcgen.py from its tables: change the tables there, not this file.
// The nine shared records of the local RPC interface.
//
// Each record is a plain value owned by whoever made it (one call on one
// connection thread). Read fills it from the input: ids it declares are read
// as their declared type whatever the header says, other ids are skipped, and
// a field the input lacks keeps 0 or the empty text. Write puts every field in
// id order, zeros and empty texts included, then the stop byte. Failures come
// back with the record's prefix in front of the protocol's text, keeping the
// protocol's kind and code. Records have no user-declared constructor, so a
// field may carry its record's name (FileType::FileType).
#pragma once

#include <cstdint>
#include <string>

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"

namespace RPCService {

using ::platform::thrift::TError;
using ::platform::thrift::TProtocol;
// Result_: the outcome of a method that changes something; wire name "Result".
struct Result_ {
  // This member hides the type name inside the struct: in a member function a bare Result_ means
  // this integer, and the record type has to be written struct Result_. Outside the struct the
  // name still means the type.
  int32_t Result_ = 0;
  // The initial 0 comes from the member initializer, which runs once when the record is made.
  // After a Read, a 0 can mean that the sender wrote 0 or that it left the field out, and the
  // record keeps no flag to tell the two apart.
  int32_t ID = 0;
  // Nothing in the struct ties this text to Result_ or ID, so code that fills in an outcome has to
  // set all three consistently.
  std::string Error;

  // Fills this object in place, so after an error some fields may already hold new values; check
  // the returned TError before using any of them. Use a newly made record for each call, because
  // the initializers that supply the 0 and the empty text do not run again on an object that is
  // reused.
  TError Read(TProtocol* iprot);
  // Because defaults are written too, a fresh record is not an empty message. In Thrift's binary
  // encoding each of the two integers takes 1 type byte, 2 id bytes and 4 value bytes, and the
  // empty text takes 1 + 2 + 4 for its length, so with the stop byte the total is 7 + 7 + 7 + 1 =
  // 22 bytes.
  TError Write(TProtocol* oprot) const;
  // The suffixes run from 1 to the number of fields, with one reader and one writer for each, and
  // the other records keep the same pattern. Adding a field therefore means adding a pair here as
  // well as the member and its getter. These are public only because struct members are public by
  // default; Read is the entry point for a whole record.
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  // The writers are const, so sending a record leaves it unchanged and the same object can be
  // written again.
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  int32_t GetResult_() const { return Result_; }
  int32_t GetID() const { return ID; }
  // Returns a reference into the record, not a copy. It is valid only while the record lives, and
  // a later Read or assignment changes the text seen through it. Copy it into a std::string if it
  // must outlast the record, for example when the record is a temporary.
  const std::string& GetError() const { return Error; }
  // Result_({Field:value ...}) for diagnostics.
  std::string String() const;
};

// FileType: one row of the file-type table; wire name "FileType".
struct FileType {
  // With no constructors, the record can be filled from a braced list in declaration order:
  // FileType{4, 1} sets FileTypeId to 4 and FileAttr to 1 and leaves the rest at their defaults.
  // Reordering the members would silently change what such lists mean.
  int32_t FileTypeId = 0;
  int32_t FileAttr = 0;
  // Inside this struct the bare name FileType is this integer, not the record; use struct FileType
  // where a member function needs the type.
  int32_t FileType = 0;
  int32_t FileCount = 0;
  int32_t FileThumb = 0;
  int32_t FileChangeType = 0;
  // The four texts stand next to each other with the same type, so two of them swapped in a braced
  // list still compile. Assigning by member name avoids that.
  std::string ChangedExtName;
  std::string FileTypeName;
  std::string FileExName;
  std::string FileTypeDetail;

  // A header's type is not checked against the declared one, so both ends must agree on the type
  // behind an id. Changing a field's type on one side makes the other take the wrong number of
  // bytes and misread what follows; giving new data a new id is the compatible way, since a reader
  // that does not know the id skips it.
  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError readField8(TProtocol* iprot);
  TError readField9(TProtocol* iprot);
  TError readField10(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  TError writeField8(TProtocol* oprot) const;
  TError writeField9(TProtocol* oprot) const;
  TError writeField10(TProtocol* oprot) const;
  int32_t GetFileTypeId() const { return FileTypeId; }
  int32_t GetFileAttr() const { return FileAttr; }
  // Returns the integer member, not a record, despite sharing the record's name.
  int32_t GetFileType() const { return FileType; }
  int32_t GetFileCount() const { return FileCount; }
  int32_t GetFileThumb() const { return FileThumb; }
  int32_t GetFileChangeType() const { return FileChangeType; }
  const std::string& GetChangedExtName() const { return ChangedExtName; }
  const std::string& GetFileTypeName() const { return FileTypeName; }
  const std::string& GetFileExName() const { return FileExName; }
  const std::string& GetFileTypeDetail() const { return FileTypeDetail; }
  // FileType({Field:value ...}) for diagnostics.
  std::string String() const;
};

// FileLabel: a label with its file count and date range; wire name "FileLabel".
struct FileLabel {
  int32_t FileLabelId = 0;
  // The doubled F is part of the name. Unlike FileType and FileDetail, this record has no member
  // with its own exact name, so FileLabel still means the type inside the struct.
  int32_t FFileLabel = 0;
  int32_t LabelLevel = 0;
  int32_t CreateMode = 0;
  // Times and dates are carried as plain text, and nothing in the record parses or checks their
  // format. The empty default means that code which parses them has to handle an empty string
  // first.
  std::string CreateTime;
  std::string ModifyTime;
  int32_t LabelAttr = 0;
  int32_t LabelType = 0;
  std::string SmallIcon;
  std::string LargeIcon;
  std::string LabelName;
  std::string LabelDetail;
  // LabelCount and FileCount are separate stored numbers of the same type; neither is computed
  // from the other or from any list held here.
  int32_t LabelCount = 0;
  int32_t FileCount = 0;
  int32_t FirstFileId = 0;
  // The record does not enforce that BeginDate comes before EndDate, and either can be empty on
  // its own.
  std::string BeginDate;
  std::string EndDate;

  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError readField8(TProtocol* iprot);
  TError readField9(TProtocol* iprot);
  TError readField10(TProtocol* iprot);
  TError readField11(TProtocol* iprot);
  TError readField12(TProtocol* iprot);
  TError readField13(TProtocol* iprot);
  TError readField14(TProtocol* iprot);
  TError readField15(TProtocol* iprot);
  TError readField16(TProtocol* iprot);
  TError readField17(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  TError writeField8(TProtocol* oprot) const;
  TError writeField9(TProtocol* oprot) const;
  TError writeField10(TProtocol* oprot) const;
  TError writeField11(TProtocol* oprot) const;
  TError writeField12(TProtocol* oprot) const;
  TError writeField13(TProtocol* oprot) const;
  TError writeField14(TProtocol* oprot) const;
  TError writeField15(TProtocol* oprot) const;
  TError writeField16(TProtocol* oprot) const;
  TError writeField17(TProtocol* oprot) const;
  int32_t GetFileLabelId() const { return FileLabelId; }
  int32_t GetFFileLabel() const { return FFileLabel; }
  int32_t GetLabelLevel() const { return LabelLevel; }
  int32_t GetCreateMode() const { return CreateMode; }
  const std::string& GetCreateTime() const { return CreateTime; }
  const std::string& GetModifyTime() const { return ModifyTime; }
  int32_t GetLabelAttr() const { return LabelAttr; }
  int32_t GetLabelType() const { return LabelType; }
  const std::string& GetSmallIcon() const { return SmallIcon; }
  const std::string& GetLargeIcon() const { return LargeIcon; }
  const std::string& GetLabelName() const { return LabelName; }
  const std::string& GetLabelDetail() const { return LabelDetail; }
  int32_t GetLabelCount() const { return LabelCount; }
  int32_t GetFileCount() const { return FileCount; }
  int32_t GetFirstFileId() const { return FirstFileId; }
  const std::string& GetBeginDate() const { return BeginDate; }
  const std::string& GetEndDate() const { return EndDate; }
  // FileLabel({Field:value ...}) for diagnostics.
  std::string String() const;
};

// FileInfo: one media file with its detail and type attributes; wire name "FileInfo".
struct FileInfo {
  int32_t FileId = 0;
  // FileTypeId, FileAttr and FileType repeat member names of the FileType record, but they are
  // independent values. Changing a FileType object does not update a FileInfo that was filled from
  // it.
  int32_t FileTypeId = 0;
  int32_t FileAttr = 0;
  // Inside FileInfo this integer hides the FileType record, so a member function that needs that
  // type must write struct FileType or qualify it with the namespace.
  int32_t FileType = 0;
  int32_t FileDetailId = 0;
  int32_t FileLabelId = 0;
  int32_t RootPathId = 0;
  int32_t FileLabelCount = 0;
  std::string FileName;
  int32_t FileSource = 0;
  std::string ImportTime;
  std::string CreateTime;
  std::string ModifyTime;
  int32_t FileState = 0;
  // The only 64-bit field in these records: a signed 32-bit integer stops at 2,147,483,647, just
  // under 2 GiB, which a video can exceed. Both ends must declare it as 64-bit. In Thrift's binary
  // encoding, a peer sending 4 bytes would make the 8-byte read swallow the next field's 3-byte
  // header and 1 byte of its value.
  int64_t FileSize = 0;
  std::string FileMD5;
  std::string FilePath;
  // An int32_t rather than a bool, so values other than 0 and 1 pass through unchanged, and the
  // wire type is an integer, which a peer must not declare as a bool.
  int32_t IsInvalid = 0;
  // Lat and Long are whole numbers, so assigning a floating-point value drops its fraction: 31.9
  // becomes 31 and -0.5 becomes 0. The default of 0 for both cannot be told from a real position
  // at 0, 0.
  int32_t Lat = 0;
  int32_t Long = 0;
  int32_t CrtlLevel = 0;
  std::string ThumbnailPath;
  std::string Title;
  std::string Sketch;
  // This is text, not a nested FileDetail record, and inside FileInfo it hides that type's name.
  // FileDetailId is a separate integer, and nothing here keeps the two in step.
  std::string FileDetail;

  TError Read(TProtocol* iprot);
  // All 25 fields go out even when unset. In Thrift's binary encoding a fresh record takes 24
  // fields of 7 bytes, 11 for FileSize and 1 stop byte, 180 in total, before any text is added.
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError readField8(TProtocol* iprot);
  TError readField9(TProtocol* iprot);
  TError readField10(TProtocol* iprot);
  TError readField11(TProtocol* iprot);
  TError readField12(TProtocol* iprot);
  TError readField13(TProtocol* iprot);
  TError readField14(TProtocol* iprot);
  TError readField15(TProtocol* iprot);
  TError readField16(TProtocol* iprot);
  TError readField17(TProtocol* iprot);
  TError readField18(TProtocol* iprot);
  TError readField19(TProtocol* iprot);
  TError readField20(TProtocol* iprot);
  TError readField21(TProtocol* iprot);
  TError readField22(TProtocol* iprot);
  TError readField23(TProtocol* iprot);
  TError readField24(TProtocol* iprot);
  TError readField25(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  TError writeField8(TProtocol* oprot) const;
  TError writeField9(TProtocol* oprot) const;
  TError writeField10(TProtocol* oprot) const;
  TError writeField11(TProtocol* oprot) const;
  TError writeField12(TProtocol* oprot) const;
  TError writeField13(TProtocol* oprot) const;
  TError writeField14(TProtocol* oprot) const;
  TError writeField15(TProtocol* oprot) const;
  TError writeField16(TProtocol* oprot) const;
  TError writeField17(TProtocol* oprot) const;
  TError writeField18(TProtocol* oprot) const;
  TError writeField19(TProtocol* oprot) const;
  TError writeField20(TProtocol* oprot) const;
  TError writeField21(TProtocol* oprot) const;
  TError writeField22(TProtocol* oprot) const;
  TError writeField23(TProtocol* oprot) const;
  TError writeField24(TProtocol* oprot) const;
  TError writeField25(TProtocol* oprot) const;
  int32_t GetFileId() const { return FileId; }
  int32_t GetFileTypeId() const { return FileTypeId; }
  int32_t GetFileAttr() const { return FileAttr; }
  int32_t GetFileType() const { return FileType; }
  int32_t GetFileDetailId() const { return FileDetailId; }
  int32_t GetFileLabelId() const { return FileLabelId; }
  int32_t GetRootPathId() const { return RootPathId; }
  int32_t GetFileLabelCount() const { return FileLabelCount; }
  // The ten texts of this record are returned by reference, so reading them in a loop over many
  // files copies nothing, whereas copying a FileInfo copies all ten.
  const std::string& GetFileName() const { return FileName; }
  int32_t GetFileSource() const { return FileSource; }
  const std::string& GetImportTime() const { return ImportTime; }
  const std::string& GetCreateTime() const { return CreateTime; }
  const std::string& GetModifyTime() const { return ModifyTime; }
  int32_t GetFileState() const { return FileState; }
  int64_t GetFileSize() const { return FileSize; }
  const std::string& GetFileMD5() const { return FileMD5; }
  const std::string& GetFilePath() const { return FilePath; }
  int32_t GetIsInvalid() const { return IsInvalid; }
  int32_t GetLat() const { return Lat; }
  int32_t GetLong() const { return Long; }
  int32_t GetCrtlLevel() const { return CrtlLevel; }
  const std::string& GetThumbnailPath() const { return ThumbnailPath; }
  const std::string& GetTitle() const { return Title; }
  const std::string& GetSketch() const { return Sketch; }
  const std::string& GetFileDetail() const { return FileDetail; }
  // FileInfo({Field:value ...}) for diagnostics.
  std::string String() const;
};

// RootPath: a registered root folder with its thumbnail root; wire name "RootPath".
struct RootPath {
  int32_t FileLoadPathId = 0;
  std::string ImportTime;
  int32_t FileRPID = 0;
  // The four paths are independent texts: the record neither joins them nor checks that they
  // exist, and since they share a type, a mix-up between them is not caught by the compiler.
  std::string RFilePath;
  std::string RThumbnailPath;
  std::string FilePath;
  std::string ThumbnailPath;

  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  int32_t GetFileLoadPathId() const { return FileLoadPathId; }
  const std::string& GetImportTime() const { return ImportTime; }
  int32_t GetFileRPID() const { return FileRPID; }
  const std::string& GetRFilePath() const { return RFilePath; }
  const std::string& GetRThumbnailPath() const { return RThumbnailPath; }
  const std::string& GetFilePath() const { return FilePath; }
  const std::string& GetThumbnailPath() const { return ThumbnailPath; }
  // RootPath({Field:value ...}) for diagnostics.
  std::string String() const;
};

// FileDetail: the title, sketch and description of a media file; wire name "FileDetail".
struct FileDetail {
  int32_t FileId = 0;
  int32_t FileDetailId = 0;
  std::string CreateTime;
  std::string ModifyTime;
  std::string Title;
  std::string Sketch;
  // Hides the record's own name inside the struct, so there FileDetail means this text and the
  // type is struct FileDetail.
  std::string FileDetail;

  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  int32_t GetFileId() const { return FileId; }
  int32_t GetFileDetailId() const { return FileDetailId; }
  const std::string& GetCreateTime() const { return CreateTime; }
  const std::string& GetModifyTime() const { return ModifyTime; }
  const std::string& GetTitle() const { return Title; }
  const std::string& GetSketch() const { return Sketch; }
  const std::string& GetFileDetail() const { return FileDetail; }
  // FileDetail({Field:value ...}) for diagnostics.
  std::string String() const;
};

// FileLoadPrcInfo: the progress of the batch import; wire name "FileLoadPrcInfo".
struct FileLoadPrcInfo {
  int32_t State = 0;
  // A new record has every counter at 0, so code that works out a percentage must test the total
  // before dividing. Multiply before dividing as well: with 3 of 8 files done, 3 / 8 * 100 gives 0
  // in integers, while 3 * 100 / 8 gives 37.
  int32_t TotalMediaFiles = 0;
  int32_t ProcMediaFiles = 0;
  // Images, videos and audio files have totals but no processed counts of their own; processed
  // counts exist only for media files as a whole and for unknown files. The record does not check
  // that the totals add up.
  int32_t TotalImageFiles = 0;
  int32_t TotalVideoFiles = 0;
  int32_t TotalAudioFiles = 0;
  int32_t TotalUnknownFiles = 0;
  int32_t ProcUnknownFiles = 0;
  std::string SrcRootPath;
  std::string CurrentFileName;
  std::string ThumbnailFileName;
  std::string TaskResultFile;

  // The record has no lock and its counters are not atomic. If one thread updates an object while
  // another reads or writes it out, the callers must synchronize, for example by copying it under
  // a lock and sending the copy.
  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError readField4(TProtocol* iprot);
  TError readField5(TProtocol* iprot);
  TError readField6(TProtocol* iprot);
  TError readField7(TProtocol* iprot);
  TError readField8(TProtocol* iprot);
  TError readField9(TProtocol* iprot);
  TError readField10(TProtocol* iprot);
  TError readField11(TProtocol* iprot);
  TError readField12(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  TError writeField4(TProtocol* oprot) const;
  TError writeField5(TProtocol* oprot) const;
  TError writeField6(TProtocol* oprot) const;
  TError writeField7(TProtocol* oprot) const;
  TError writeField8(TProtocol* oprot) const;
  TError writeField9(TProtocol* oprot) const;
  TError writeField10(TProtocol* oprot) const;
  TError writeField11(TProtocol* oprot) const;
  TError writeField12(TProtocol* oprot) const;
  int32_t GetState() const { return State; }
  int32_t GetTotalMediaFiles() const { return TotalMediaFiles; }
  int32_t GetProcMediaFiles() const { return ProcMediaFiles; }
  int32_t GetTotalImageFiles() const { return TotalImageFiles; }
  int32_t GetTotalVideoFiles() const { return TotalVideoFiles; }
  int32_t GetTotalAudioFiles() const { return TotalAudioFiles; }
  int32_t GetTotalUnknownFiles() const { return TotalUnknownFiles; }
  int32_t GetProcUnknownFiles() const { return ProcUnknownFiles; }
  const std::string& GetSrcRootPath() const { return SrcRootPath; }
  const std::string& GetCurrentFileName() const { return CurrentFileName; }
  const std::string& GetThumbnailFileName() const { return ThumbnailFileName; }
  const std::string& GetTaskResultFile() const { return TaskResultFile; }
  // FileLoadPrcInfo({Field:value ...}) for diagnostics.
  std::string String() const;
};

// AppConfig: the two folder settings; wire name "AppConfig".
struct AppConfig {
  // Both members are strings, so AppConfig{a, b} with the arguments exchanged compiles and swaps
  // the two folders.
  std::string ThumbRootPath;
  std::string UploadPath;

  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  const std::string& GetThumbRootPath() const { return ThumbRootPath; }
  const std::string& GetUploadPath() const { return UploadPath; }
  // AppConfig({Field:value ...}) for diagnostics.
  std::string String() const;
};

// ComputerInfo: the identity and location of the computer; wire name "ComputerInfo".
struct ComputerInfo {
  std::string PCUUID;
  // The same integer type as in FileInfo, so values can be copied between the two records without
  // conversion; the scale is not recorded in either.
  int32_t Lat = 0;
  int32_t Long = 0;

  TError Read(TProtocol* iprot);
  TError Write(TProtocol* oprot) const;
  TError readField1(TProtocol* iprot);
  TError readField2(TProtocol* iprot);
  TError readField3(TProtocol* iprot);
  TError writeField1(TProtocol* oprot) const;
  TError writeField2(TProtocol* oprot) const;
  TError writeField3(TProtocol* oprot) const;
  const std::string& GetPCUUID() const { return PCUUID; }
  int32_t GetLat() const { return Lat; }
  int32_t GetLong() const { return Long; }
  // ComputerInfo({Field:value ...}) for diagnostics.
  std::string String() const;
};

// The text form of a record that may be absent ("<nil>" then).
std::string String(const Result_* p);
// The overload is chosen by the pointer's static type, so an absent record has to be passed as a
// typed null pointer; a bare nullptr fits all the overloads equally and does not compile. Inside a
// record's member functions the member String hides these, so call them there as
// RPCService::String(p).
std::string String(const FileType* p);
std::string String(const FileLabel* p);
std::string String(const FileInfo* p);
std::string String(const RootPath* p);
std::string String(const FileDetail* p);
std::string String(const FileLoadPrcInfo* p);
std::string String(const AppConfig* p);
std::string String(const ComputerInfo* p);

}  // namespace RPCService
