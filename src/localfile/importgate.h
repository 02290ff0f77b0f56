// ImportGate: keeps a client's import and the watched folders' work apart.
//
// A client's import (the batch run of ImportRun::Run) and the work on watched
// folders (ImportRun::RunFiles) take up files by the same per-file step, and
// never at once: the batch run waits, as it begins, for the watched file under
// way to be finished; the watched work takes up no file while a batch run is
// active, so it waits from the batch's start to its end. The gate also tells
// its listener of each batch run that walked its folders to the end, so that
// those folders are watched from then on.
//
// Shared by every copy of the engine (ImportSetUp::Gate). Safe from any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Mutex.h"

namespace localfile {

class ImportGate {
 public:
  // Called, on the batch run's thread with no lock held, for each batch run
  // that walked root + sub to the end.
  using Listener = std::function<void(const std::string& root, const std::string& sub)>;

  // A batch run begins: from now on no watched file is taken up; returns once
  // the one under way, if any, is finished.
  void BatchBegins();
  // The batch run ends; `walked`: it walked its folders to the end.
  void BatchEnds(const std::string& root, const std::string& sub, bool walked);
  bool BatchActive() const;

  // Watched work takes up a file: false while a batch run is active.
  bool FileBegins();
  void FileEnds();

  // Replaces the listener (null: none) and returns once no call of the one
  // before is under way, so that its owner may go. Never from within a
  // listener.
  void SetListener(Listener listener);

 private:
  mutable platform::Mutex mu_;
  platform::CondVar changed_;
  int batches_ GUARDED_BY(mu_) = 0;
  bool fileUnderWay_ GUARDED_BY(mu_) = false;
  Listener listener_ GUARDED_BY(mu_);
  int calling_ GUARDED_BY(mu_) = 0;  // listener calls under way
};

}  // namespace localfile
