// Import control methods.
#include "app/Core.h"
#include "localfile/fileprocess.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

// Starts, stops and reports the import of media files. Both start methods end in startRun, which
// hands the request to the core's import object. The two reporting methods copy one progress
// snapshot field by field into an RPC record and narrow the wide counts. isLoadFile is the flag
// they share with the rest of the service: asking for the load state refreshes it and stopping
// clears it.
Error ThriftServiceImpl::SetMakeImageThumbnail(ResultOut* ret) {
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::GetBatchFileLoadState(std::optional<RPCService::FileLoadPrcInfo>* ret) {
  const localfile::LoadProgress p = tp->GetProgress();  // one consistent snapshot
  // Asking for the state has a side effect: the flag follows the snapshot, so it turns false at
  // the first request after a run has ended.
  isLoadFile.store(p.Running());
  RPCService::FileLoadPrcInfo info;
  // State holds the start reason here, whereas GetImportOutcome fills its own State from TPState.
  info.State = Narrow(p.StartReason);
  info.TotalMediaFiles = Narrow(p.TotalMediaFiles);
  info.ProcMediaFiles = Narrow(p.ProcMediaFiles);
  info.TotalImageFiles = Narrow(p.TotalImageFiles);
  info.TotalVideoFiles = Narrow(p.TotalVideoFiles);
  info.TotalAudioFiles = Narrow(p.TotalAudioFiles);
  info.TotalUnknownFiles = Narrow(p.TotalUnknownFiles);
  info.ProcUnknownFiles = Narrow(p.ProcUnknownFiles);
  info.SrcRootPath = p.SrcRootPath;
  info.CurrentFileName = p.CurProcFileName;
  info.ThumbnailFileName = p.ThumbnailFileName;
  info.TaskResultFile = tp->TaskResultFile();
  *ret = std::move(info);
  return Error();
}

Error ThriftServiceImpl::StartBatchFileLoad(const std::string& srcRootPath, const std::string& srcSubPath,
                                            ResultOut* ret) {
  // This call carries no options, so the run gets a default LoadOptions; StartImport sets Reread
  // and Verify from its record.
  return startRun(srcRootPath, srcSubPath, localfile::LoadOptions(), ret);
}

Error ThriftServiceImpl::StartImport(const std::string& srcRootPath, const std::string& srcSubPath,
                                     const RPCService::ImportOptions& options, ResultOut* ret) {
  localfile::LoadOptions o;
  // The options travel as numbers, and any nonzero value turns one on, 2 as well as 1.
  o.Reread = options.Reread != 0;
  o.Verify = options.Verify != 0;
  return startRun(srcRootPath, srcSubPath, o, ret);
}

Error ThriftServiceImpl::startRun(const std::string& srcRootPath, const std::string& srcSubPath,
                                  const localfile::LoadOptions& options, ResultOut* ret) {
  // Refused because an import runs: the running import's start reason.
  app::ImportStart start;
  // A failed start is an error, but a refused one is not: it comes back with started false and
  // reaches the client as a result code.
  if (Error err = core_->import().Start(kRpcStartReason, srcRootPath, srcSubPath, options, &start)) return err;
  *ret = MakeResult(start.started ? RPCService::kResultOk : Narrow(start.runningReason));
  return Error();
}

Error ThriftServiceImpl::StopBatchFileLoad(ResultOut* ret) {
  // Cleared ahead of the wait below, so the flag already reads false while the import thread is
  // winding down, unless a state request sets it again.
  isLoadFile.store(false);
  // Waits until the import thread has ended; answers at once when none runs.
  (void)tp->StopLoadFiles();
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::GetImportOutcome(std::optional<RPCService::ImportOutcome>* ret) {
  const localfile::LoadProgress p = core_->import().Progress();  // one consistent snapshot
  RPCService::ImportOutcome out;
  out.State = Narrow(p.TPState);
  out.SrcRootPath = p.SrcRootPath;
  out.Stopped = p.Stopped ? 1 : 0;
  out.EndError = p.EndError;
  out.NewImageFiles = Narrow(p.NewImageFiles);
  out.NewVideoFiles = Narrow(p.NewVideoFiles);
  out.NewAudioFiles = Narrow(p.NewAudioFiles);
  out.AlreadyCatalogued = Narrow(p.AlreadyCatalogued);
  out.Duplicates = Narrow(p.Duplicates);
  out.MovedFiles = Narrow(p.MovedFiles);
  out.UnknownFiles = Narrow(p.TotalUnknownFiles);
  out.FailedFiles = Narrow(p.FailedFiles);
  out.SkippedEntries = Narrow(p.SkippedEntries);
  out.SkippedPaths = p.SkippedPaths;
  out.SkippedLinks = Narrow(p.SkippedLinks);
  out.SkippedFolders = Narrow(p.SkippedFolders);
  out.SpecialFiles = Narrow(p.SpecialFiles);
  out.ThumbnailsNotMade = Narrow(p.ThumbnailsNotMade);
  out.FirstThumbnailFailure = p.FirstThumbnailFailure;
  out.Reread = p.Options.Reread ? 1 : 0;
  out.DatesMended = Narrow(p.DatesMended);
  out.PlacesAdded = Narrow(p.PlacesAdded);
  out.FilesRead = Narrow(p.FilesRead);
  // Not narrowed like the counts around it: a byte total passes 2147483647, the 32-bit limit, at 2
  // GiB.
  out.BytesRead = p.BytesRead;
  *ret = std::move(out);
  return Error();
}

}  // namespace thriftservice
