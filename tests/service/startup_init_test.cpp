// Start-up's steps in this process, below a temporary folder standing for
// the executable's folder, with fake drives.
#include <gtest/gtest.h>

#include "VLServiceStartup.h"
#include "platform/log/Log.h"
#include "support/CatalogueFixture.h"
#include "support/FakeDrives.h"
#include "support/TestUtil.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

const char* kLogs =
    "<logging><filter enabled=\"true\"><tag>f</tag><type>file</type><level>DEBUG</level>"
    "<property name=\"filename\">logs\\init.log</property><property name=\"format\">%L %M</property>"
    "</filter></logging>";

// The process-wide objects outlive a test: the test without a catalogue runs
// first, since an open catalogue stays open.

// No settings file and no catalogue: defaults for this run only, and the
// catalogue's error is logged and returned before the processor count.
TEST(StartupInitTest, MissingSettingsAndCatalogue) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "conf/logs.xml", kLogs);
  testutil::FakeDrives drives;
  drives.Add("E:", platform::drive::kDriveRemovable, 50, false, "/media/card");

  Error err = Init(dir.path(), drives);
  vlog::Flush();

  EXPECT_TRUE(err);
  EXPECT_FALSE(datalayer::VelmoraDBTestPeer::IsOpen(dbSQLIT));
  EXPECT_EQ(appConf.ThumbRootPath(), "/media/card/VelmoraThumb");
  EXPECT_EQ(appConf.UploadPath(), "/media/card/Velmora");
  EXPECT_FALSE(testutil::Exists(dir / "conf/config.cfg"));
  std::string log = testutil::ReadFile(dir / "logs/init.log");
  EXPECT_NE(log.find("EROR Fail to InitCfgFile"), std::string::npos) << log;
  EXPECT_NE(log.find("EROR " + err.message() + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("cpunum"), std::string::npos) << log;
  EXPECT_FALSE(tProcess.IsSetUp());
}

TEST(StartupInitTest, FillsTheProcessObjectsAndDefaultsEmptySettings) {
  testutil::CatalogueFixture catalogue;  // <dir>/dat/file.dat
  const testutil::TempDir& dir = catalogue.dir();
  testutil::WriteFile(dir / "conf/logs.xml", kLogs);
  testutil::WriteFile(dir / "conf/config.cfg", "[Main]\nThumbRootPath = /srv/thumbs\nUploadPath =\n");
  testutil::FakeDrives drives;
  drives.Add("C:", platform::drive::kDriveFixed, 900, false, "/").Add("D:", platform::drive::kDriveFixed, 50, false, "/data");

  Error err = Init(dir.path(), drives);
  vlog::Flush();

  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(datalayer::VelmoraDBTestPeer::IsOpen(dbSQLIT));
  EXPECT_EQ(appCurPath, dir.path());
  EXPECT_EQ(dbPath, dir / "dat/file.dat");
  EXPECT_EQ(imageConvert, dir / "bin/convert.exe");
  EXPECT_EQ(videoConvert, dir / "bin/ffmpeg.exe");
  EXPECT_EQ(appConf.FileName(), dir / "conf/config.cfg");
  EXPECT_EQ(appConf.ThumbRootPath(), "/srv/thumbs");
  EXPECT_EQ(appConf.UploadPath(), "/data/Velmora");
  EXPECT_EQ(testutil::ReadFile(dir / "conf/config.cfg"),
            "\n[Main]\nThumbRootPath: /srv/thumbs\nUploadPath: /data/Velmora\n\n");
  // Logging was configured before the settings were read.
  std::string log = testutil::ReadFile(dir / "logs/init.log");
  EXPECT_NE(log.find("DEBG UploadPath \n"), std::string::npos) << log;
  EXPECT_NE(log.find("DEBG main init,cpunum="), std::string::npos) << log;
  EXPECT_EQ(log.find("EROR"), std::string::npos) << log;
  EXPECT_TRUE(tProcess.IsSetUp());
  EXPECT_EQ(tProcess.AppCurPath, dir.path());
  EXPECT_EQ(tProcess.ImageConvert, dir / "bin/convert.exe");
}

}  // namespace
