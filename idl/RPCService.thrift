// Interface of the local RPC service: the one description of its records and
// methods. tools/rpcgen/rpcgen.py writes the service's C++ code from it; the
// tests generate an independent Python client from it with the Thrift compiler.
//
// A record's doc comment is copied into the C++ code. The annotation
// cpp.name gives a record's or field's C++ name where it differs from the
// wire name. A method answering with a map from i32 to a record may be marked
// streamed = "true": its handler then puts the entries into the reply one by
// one as it produces them; the bytes on the wire are the same.
namespace cpp RPCService
namespace py RPCService

/** The outcome of a method that changes something. */
struct Result {
  1: i32 Result (cpp.name = "Result_"),
  2: i32 Id (cpp.name = "ID"),
  3: string Error,
} (cpp.name = "Result_")

/** One row of the file-type table. */
struct FileType {
  1: i32 FileTypeId,
  2: i32 FileAttr,
  3: i32 FileType,
  4: i32 FileCount,
  5: i32 FileThumb,
  6: i32 FileChangeType,
  7: string ChangedExtName,
  8: string FileTypeName,
  9: string FileExName,
  10: string FileTypeDetail,
}

/** A label with its file count and date range. */
struct FileLabel {
  1: i32 FileLabelId,
  2: i32 FFileLabel,
  3: i32 LabelLevel,
  4: i32 CreateMode,
  5: string CreateTime,
  6: string ModifyTime,
  7: i32 LabelAttr,
  8: i32 LabelType,
  9: string SmallIcon,
  10: string LargeIcon,
  11: string LabelName,
  12: string LabelDetail,
  13: i32 LabelCount,
  14: i32 FileCount,
  15: i32 FirstFileId,
  16: string BeginDate,
  17: string EndDate,
}

/** One media file with its detail and type attributes. */
struct FileInfo {
  1: i32 FileId,
  2: i32 FileTypeId,
  3: i32 FileAttr,
  4: i32 FileType,
  5: i32 FileDetailId,
  6: i32 FileLabelId,
  7: i32 RootPathId,
  8: i32 FileLabelCount,
  9: string FileName,
  10: i32 FileSource,
  11: string ImportTime,
  12: string CreateTime,
  13: string ModifyTime,
  14: i32 FileState,
  15: i64 FileSize,
  16: string FileMD5,
  17: string FilePath,
  18: i32 IsInvalid,
  19: i32 Lat,
  20: i32 Long,
  21: i32 CrtlLevel,
  22: string ThumbnailPath,
  23: string Title,
  24: string Sketch,
  25: string FileDetail,
}

/** A registered root folder with its thumbnail root. */
struct RootPath {
  1: i32 FileLoadPathId,
  2: string ImportTime,
  3: i32 FileRPID,
  4: string RFilePath,
  5: string RThumbnailPath,
  6: string FilePath,
  7: string ThumbnailPath,
}

/** The title, sketch and description of a media file. */
struct FileDetail {
  1: i32 FileId,
  2: i32 FileDetailId,
  3: string CreateTime,
  4: string ModifyTime,
  5: string Title,
  6: string Sketch,
  7: string FileDetail,
}

/** The progress of the batch import. */
struct FileLoadPrcInfo {
  1: i32 State,
  2: i32 TotalMediaFiles,
  3: i32 ProcMediaFiles,
  4: i32 TotalImageFiles,
  5: i32 TotalVideoFiles,
  6: i32 TotalAudioFiles,
  7: i32 TotalUnknownFiles,
  8: i32 ProcUnknownFiles,
  9: string SrcRootPath,
  10: string CurrentFileName,
  11: string ThumbnailFileName,
  12: string TaskResultFile,
}

/** The two folder settings. */
struct AppConfig {
  1: string ThumbRootPath,
  2: string UploadPath,
}

/** Whether the catalogue is open. Reason: the whole "not ready: ..." text with
    its fix, empty when Ready. */
struct CatalogueState {
  1: bool Ready,
  2: string CataloguePath,
  3: string Reason,
}

/** The identity and location of the computer. */
struct ComputerInfo {
  1: string PCUUID,
  2: i32 Lat,
  3: i32 Long,
}

/** How the last import run ended (or how far the running one is), for this system's own clients:
    what it added, what it found already catalogued, and what it left and why; with Reread 1 (a
    run started with that option) the rows whose date it mended and those it gave a place. FilesRead
    and BytesRead: the files read whole for their digest and their bytes; the other files were known
    unchanged by a look at them. */
struct ImportOutcome {
  1: i32 State,
  2: string SrcRootPath,
  3: i32 Stopped,
  4: string EndError,
  5: i32 NewImageFiles,
  6: i32 NewVideoFiles,
  7: i32 NewAudioFiles,
  8: i32 AlreadyCatalogued,
  9: i32 Duplicates,
  10: i32 MovedFiles,
  11: i32 UnknownFiles,
  12: i32 FailedFiles,
  13: i32 SkippedEntries,
  14: string SkippedPaths,
  15: i32 ThumbnailsNotMade,
  16: string FirstThumbnailFailure,
  17: i32 Reread,
  18: i32 DatesMended,
  19: i32 PlacesAdded,
  20: i32 FilesRead,
  21: i64 BytesRead,
  22: i32 SkippedLinks,
  23: i32 SkippedFolders,
  24: i32 SpecialFiles,
}

/** How StartImport treats what it finds (0 off, 1 on). Reread: a file catalogued at the path where
    it is found, and still dated by one of its own file times (never by a client's
    UpdateFileInfoCreateTime), has its metadata read again: it takes the capture time the import
    would give it now, and a place where its own is 0, 0; nothing else of it changes. Verify: every
    file is read whole for its digest, also one that a look at it shows unchanged since it was read
    (no recorded digest stands in), and the looks are taken again from what was read. */
struct ImportOptions {
  1: i32 Reread,
  2: i32 Verify,
}

/** One finding of CheckFiles. Kind 1: the file FileId is catalogued at Path and a look finds
    nothing there; 2: other content lies at Path now; 3: the root path Path is not mounted (its
    folder is not there, or lies on another file system than its files did) and Files of its files
    are catalogued. */
struct FileCheckItem {
  1: i32 Kind,
  2: i32 FileId,
  3: string Path,
  4: i32 Files,
}

/** A change that the watched folders caught: the file's Path, What became of it ("new", "already
    catalogued", "duplicate", "moved", "not a media file", "gone", or why it was skipped) and When
    (local time "YYYY-MM-DD hh:mm:ss"). */
struct WatchChange {
  1: string Path,
  2: string What,
  3: string When,
}

/** The watched folders, for this system's own clients. On 1 while the watch runs (the setting
    WatchFolders is on and the catalogue opened). Folders: watched folders (roots imported whole
    and sub-folders imported alone); Watches and Bound: the kernel's watches held and their bound;
    Pending: files waiting to settle or to be taken up; Waiting 1 while a client's import runs
    (watched work waits for it); Caught: files taken up since the service started. Fallbacks: one
    line (each ended by a line feed) a folder rescanned on a timer and why (watch bound reached, no inotify, a network or FUSE
    file system, not there) and one for overflows of the kernel's queue. */
struct WatchStatus {
  1: i32 On,
  2: i32 Folders,
  3: i32 Watches,
  4: i32 Bound,
  5: i32 Pending,
  6: i32 Waiting,
  7: i32 Caught,
  8: string Fallbacks,
}

/** Which files ListFiles answers. Terms: label ids and months separated by commas, each a label id
    ("12": its files; 0 every file, 100000000 files without a label, 200000000 files of any device,
    200100000 the recycle bin), a month "2022-07" (every file of that month) or both, "100000000/2022-07"
    (that label's files of that month). AnyLabel 0: files meeting every term; 1: at least one.
    From, To: "YYYY-MM-DD", inclusive, empty for no bound. Recycled: 0 leaves recycled files out,
    1 answers only them, 2 takes them in. Sort: "date" (newest first, the default), "oldest", "id",
    "name" or "size" (largest first). Limit: at most that many files, 0 for all. Text: words each of
    which the file's name, title, sketch or note holds, anywhere, ignoring case and accents (empty: no
    words asked). */
struct FileQuery {
  1: string Terms,
  2: i32 AnyLabel,
  3: string From,
  4: string To,
  5: i32 Recycled,
  6: string Sort,
  7: i32 Limit,
  8: string Text,
}

/** The files of one month ("YYYY-MM") of their CreateTime, recycled files left out. */
struct MonthCount {
  1: string Month,
  2: i32 Count,
}

/** The catalogue's files by kind (recycled files left out), the recycled files, the stored labels
    people made, and the bytes of every file; while an import runs, what it has catalogued so far. */
struct CatalogueCounts {
  1: i32 Result,
  2: i32 Photos,
  3: i32 Videos,
  4: i32 Audio,
  5: i32 Unknown,
  6: i32 Recycled,
  7: i32 Labels,
  8: i64 Bytes,
}

/** What an action on many files did. Result 0: done, Changed files changed and Unchanged files
    already as asked; 1: refused (Error says why; nothing changed). */
struct FilesChanged {
  1: i32 Result,
  2: i32 Changed,
  3: i32 Unchanged,
  4: string Error,
}

/** What a label change did. Result as for FilesChanged. Name is the label's name now (the deleted
    label's for a deletion), OldName the name before a rename, DeletedIds the deleted labels' ids
    (children first, separated by commas). */
struct LabelChanged {
  1: i32 Result,
  2: i32 Id,
  3: i32 ParentId,
  4: string Name,
  5: string OldName,
  6: string DeletedIds,
  7: string Error,
}

/** What the camera recorded of one file, read from the file when asked. Result 0: read (a text is
    empty where the file records nothing); 1: not read, Error says why in words for people (the file
    is missing on the disk, its format is unknown, the video tool is busy); 2: no file has this id.
    Kind: "photo", "video", "audio" or "file". Texts as they are shown, each at most 256 bytes:
    ExposureTime "1/250 s", Aperture "f/2.8", ISO "200", FocalLength "35 mm", PixelSize "6000 × 4000",
    OrientationText "rotated 90° clockwise" (Orientation the EXIF code), Place "43.77° N, 11.25° E"
    with PlaceLink the place on openstreetmap.org (HasPlace 1, Lat and Long in millionths of a degree),
    Length "2:05" for a video or a sound (LengthMs in milliseconds, -1 when not known). Make, Model
    and Lens are the file's own texts: they may hold any character, control characters included.
    CaptureTime: the capture time the file records ("YYYY-MM-DD hh:mm:ss", empty for none).
    DateSource: where the catalogue's CreateTime came from, "photo" or "container" (the capture time
    of a photo, of a video's or a sound's container), "file time" (the file's own creation or
    modification time), empty when neither (a date a person or a phone set). Missing: 1 when the
    file was not read because nothing lies at its catalogued path any more (Result 1), else 0. */
struct FileMetadata {
  1: i32 Result,
  2: string Error,
  3: i32 FileId,
  4: string Kind,
  5: string Make,
  6: string Model,
  7: string Lens,
  8: string ExposureTime,
  9: string Aperture,
  10: string ISO,
  11: string FocalLength,
  12: i32 Width,
  13: i32 Height,
  14: string PixelSize,
  15: i32 Orientation,
  16: string OrientationText,
  17: i32 HasPlace,
  18: i32 Lat,
  19: i32 Long,
  20: string Place,
  21: string PlaceLink,
  22: i64 LengthMs,
  23: string Length,
  24: string CaptureTime,
  25: string DateSource,
  26: i32 Missing,
}

/** The 33 methods, in the order the service registers them. */
service ThriftService {
  string GetServiceVersion(),
  ComputerInfo GetComputerInfo(),
  string GetAppLoginInfo(),
  map<i32, FileType> GetFileTypes(),
  map<i32, FileLabel> GetFileLabels(),
  Result AddFileLabel(1: FileLabel fileLabel),
  Result UpateFileLabel(1: FileLabel fileLabel),
  Result DeleteFileLabel(1: i32 labelId),
  list<i32> GetLabelOfFileIds(1: i32 labelId, 2: i32 parentLabelId, 3: string labelName, 4: i32 labelType),
  map<i32, FileInfo> GetFileInfos() (streamed = "true"),
  Result UpdateFileInfoCreateTime(1: string createTime, 2: string fileMd5),
  map<i32, FileDetail> GetFileDetails(),
  FileInfo GetFileInfoByFileId(1: i32 fileId),
  list<FileLabel> GetFileOfLabels(1: i32 fileId),
  list<i32> GetFileOfLabelIds(1: i32 fileId),
  list<i32> SearchFiles(1: string beginTime, 2: string endTime, 3: list<i32> labelIds),
  Result DeleteFileByFileId(1: i32 fileId, 2: i32 fileDetailId),
  Result DeleteFilesByFileId(1: i32 fileId, 2: i32 fileDetailId),
  Result RemoveFileToRecycleByFileId(1: i32 fileId, 2: i32 fileDetailId),
  Result RestoreFileFromRecycleByFileId(1: i32 fileId, 2: i32 fileDetailId),
  Result SaveFileLabelRelates(1: i32 fileId, 2: i32 fileDetailId, 3: list<i32> fileLableIds),
  Result SaveFileLabelRelate(1: i32 fileId, 2: i32 fileDetailId, 3: i32 fileLableId),
  Result DeleteFileLabelRelate(1: i32 fileId, 2: i32 fileDetailId, 3: i32 fileLableId),
  i32 SaveFileOfDetail(1: FileDetail fileDetail),
  FileDetail GetFileOfDetailById(1: i32 fileDetailId),
  Result SetMakeImageThumbnail(),
  FileLoadPrcInfo GetBatchFileLoadState(),
  Result StartBatchFileLoad(1: string srcRootPath, 2: string srcSubPath),
  Result StopBatchFileLoad(),
  list<RootPath> GetFileRootPaths(),
  Result UpdateFileRootPath(1: i32 pathId, 2: string fileRootPath, 3: string fileRootThumbPath),
  AppConfig GetAppConfig(),
  Result UpdateAppConfig(1: AppConfig conf),

  // ---- This system's own methods, for its own clients (vlctl, the web gallery) ----
  // Read-only unless said. Unlike the 33, these answer also while an import runs: reads answer
  // what is catalogued so far, and changes are made beside the import's own writes.

  /** The last import run's outcome (State 3 once it has ended): new files by kind, files already
      catalogued, duplicates, moved and unknown files, entries skipped (SkippedPaths: the first 20,
      one "path: reason" a line), thumbnails not made with the first reason, and whether a stop
      request or an error (EndError) ended it early. */
  ImportOutcome GetImportOutcome(),
  /** Starts an import of srcRootPath joined with srcSubPath, as StartBatchFileLoad does (the same
      progress, outcome, duplicate report and busy flag), with options. Result 0: started; the
      running import's start reason (1) when one runs. Paths the import refuses, or a service
      without a catalogue, are answered with the method's exception. GetImportOutcome counts what
      a reread changed (DatesMended, PlacesAdded) and what was read (FilesRead, BytesRead: with
      Verify every media file the run took up). */
  Result StartImport(1: string srcRootPath, 2: string srcSubPath, 3: ImportOptions options),

  /** Read-only: whether the catalogue opened at start-up, and why not. */
  CatalogueState GetCatalogueState(),
  /** The files of the query, records as GetFileInfos answers them (with FileAttr and FileType). */
  list<FileInfo> ListFiles(1: FileQuery query),
  /** The records of the files with these ids, in the order asked; ids that name no file are left out. */
  list<FileInfo> GetFileRecords(1: list<i32> fileIds),
  /** Every stored label (no generated month labels), FileCount its files, recycled files left out. */
  list<FileLabel> GetLabelCounts(),
  /** Files per month of every file, newest month first. */
  list<MonthCount> GetMonthCounts(),
  /** Files by kind, recycled files, labels. */
  CatalogueCounts GetCatalogueCounts(),
  /** Changes: gives a user label to the files, or takes it off them, in one transaction. */
  FilesChanged TagFiles(1: list<i32> fileIds, 2: i32 labelId),
  FilesChanged UntagFiles(1: list<i32> fileIds, 2: i32 labelId),
  /** Changes: moves the files to the recycle bin, or restores them, in one transaction. */
  FilesChanged TrashFiles(1: list<i32> fileIds),
  FilesChanged RestoreFiles(1: list<i32> fileIds),
  /** Changes: a user label under parentId (0 for the top), refused for a name a sibling has or a
      month's name. */
  LabelChanged AddLabel(1: string name, 2: i32 parentId, 3: string detail),
  /** Changes: renames a user label, by the rules of AddLabel. */
  LabelChanged RenameLabel(1: i32 labelId, 2: string name),
  /** Changes: deletes a user label with its links; refused while it has labels under it unless
      withChildren is 1, which deletes them too. */
  LabelChanged DeleteLabel(1: i32 labelId, 2: i32 withChildren),
  /** Read-only, also while an import runs: what the camera recorded of the file (the file is read
      when asked: a photo through the metadata library, a video or a sound through the video tool's
      probe). */
  FileMetadata GetFileMetadata(1: i32 fileId),

  // ---- This system's own methods for vlctl's labels, show, note and delete ----
  /** The label listing as GetFileLabels answers it (stored labels with their counts and dates, and
      the generated month labels), also while an import runs. */
  map<i32, FileLabel> GetLabelListing(),
  /** The labels linked to the file (stored labels only), by id. */
  list<FileLabel> GetLinkedLabels(1: i32 fileId),
  /** The file's title and note (its detail record); the empty record for an unknown file. */
  FileDetail GetFileText(1: i32 fileId),
  /** Changes: writes the file's title when setTitle is 1 and its note when setNote is 1; refused
      (Result 1) for an unknown file. */
  FilesChanged SaveFileText(1: i32 fileId, 2: i32 setTitle, 3: string title, 4: i32 setNote, 5: string note),
  /** Changes: deletes the files for good, from the catalogue and from the disk; refused, deleting
      nothing, when an id names no file. */
  FilesChanged DeleteFiles(1: list<i32> fileIds),

  // ---- This system's own method for vlctl files --missing ----
  /** Read-only, also while an import runs: the catalogued files that a look (by the service,
      with its own rights) no longer finds at their paths, each root that is not mounted with its
      count of files, and with stale 1 the files whose path holds other content now (a file whose
      look changed is read). Nothing is deleted. */
  list<FileCheckItem> CheckFiles(1: i32 stale),

  // ---- This system's own method for vlctl status and the watched folders ----
  /** Read-only, also while an import runs: the watched folders (WatchStatus). The watched work
      is never an import: the 33 methods, GetBatchFileLoadState and GetImportOutcome see nothing
      of it. */
  WatchStatus GetWatchStatus(),
  /** Read-only: the last changes the watched folders caught (at most 20), newest first. */
  list<WatchChange> GetWatchChanges(),
}
