// Default folders for empty folder settings.
#pragma once

#include "platform/drive/DriveProvider.h"
#include "process/SvcConf.h"

namespace process {

// Chooses the default data drive (at every call, also when both settings are
// set); an empty ThumbRootPath becomes "<drive root>/VelmoraThumb" and an
// empty UploadPath "<drive root>/Velmora" (below "/" when no drive
// qualifies). When either was empty, both values are saved under "Main" and
// the settings file is written; failures there are logged by SvcConf. The
// folders are not created here. Holds the settings lock throughout.
void autoSetSaveDataPath(SvcConf& conf,
                         platform::drive::DriveProvider& drives = platform::drive::SystemDrives());

}  // namespace process
