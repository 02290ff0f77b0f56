// Test peer of the import engine: sets its test seams.
#pragma once

#include <functional>
#include <utility>

#include "localfile/fileprocess.h"

namespace localfile {

class ThumbProcessTestPeer {
 public:
  using Pass = LoadPass;

  // Called on the working thread for every path a pass visits, before the
  // path is handled. Not copied with the engine. Set it while no run is
  // active: each run takes the hook set when it started.
  static void SetPathHook(ThumbProcess& tp, LoadPathHook hook) { tp.pathHook_ = std::move(hook); }
  // Called inside StopLoadFiles on the stopper's thread, after the wait for
  // the stopped run and before the start reason is reset, with no lock held.
  // Not copied. Set it while no run is active.
  static void SetStopHook(ThumbProcess& tp, std::function<void()> hook) {
    tp.stopHook_ = std::move(hook);
  }
};

}  // namespace localfile
