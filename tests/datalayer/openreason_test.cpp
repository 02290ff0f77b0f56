// The words the service prints, and vlctl and the gallery show, when the
// catalogue cannot be opened: one message per cause, each with its fix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "datalayer/database.h"
#include "datalayer/openreason.h"
#include "datalayer/passphrase.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"

namespace {

using Key = datalayer::CatalogueOpenFacts::Key;

TEST(OpenReasonTest, EachCauseHasItsOwnWords) {
  // Both key_error and open_error are filled in for every case, also where they do not apply. The
  // text must therefore be chosen by the flags and the key state: a missing file, for example,
  // must not be reported with the "no such table" words that open_error holds.
  auto facts = [](bool exists, bool refused, Key key, bool does_not_open) {
    datalayer::CatalogueOpenFacts f;
    f.path = "/s/dat/file.dat";
    f.key_path = "/s/conf/catalogue.key";
    f.catalogue_exists = exists;
    f.refused = refused;
    f.key = key;
    f.key_error = "catalogue key file /s/conf/catalogue.key is empty";
    f.open_error = does_not_open ? "file is encrypted or is not a database" : "no such table: FileType";
    f.key_does_not_open = does_not_open;
    return f;
  };
  // Every cause shares this start, so the cases below spell out only the reason and its remedy.
  const std::string head = "not ready: /s/dat/file.dat cannot be opened: ";
  const struct {
    const char* name;
    datalayer::CatalogueOpenFacts facts;
    std::string text;
  } cases[] = {
      {"no catalogue file", facts(false, false, Key::kGood, false),
       head + "the file is missing; make a new catalogue with catalogue-create /s/dat/file.dat, or put the "
              "catalogue back from a backup"},
      {"not an encrypted catalogue", facts(true, true, Key::kGood, false),
       head + "it is no encrypted catalogue (too short, or a plain SQLite file); put the catalogue back from a "
              "backup, or move it away and make a new one with catalogue-create /s/dat/file.dat"},
      {"key file empty or malformed", facts(true, false, Key::kBad, false),
       head + "catalogue key file /s/conf/catalogue.key is empty; put the key file that belongs to this "
              "catalogue back at /s/conf/catalogue.key"},
      {"key file missing, built-in key does not open it", facts(true, false, Key::kMissing, true),
       head + "the key file /s/conf/catalogue.key is missing, and the built-in key (kept for catalogues made "
              "before key files) does not open it; put the key file that belongs to this catalogue at "
              "/s/conf/catalogue.key"},
      {"key does not open it", facts(true, false, Key::kGood, true),
       head + "the key in /s/conf/catalogue.key does not open it: either the key is wrong or the file is "
              "damaged (the two cannot be told apart); put back the key file that belongs to this catalogue, "
              "or the catalogue from a backup"},
      {"anything else: the engine's words", facts(true, false, Key::kGood, false), head + "no such table: FileType"},
  };
  for (const auto& c : cases) EXPECT_EQ(datalayer::NotReadyText(c.facts), c.text) << c.name;
}

// Real files: what Init leaves in NotReady for each key case.
TEST(OpenReasonTest, InitNamesTheKeyCase) {
  testutil::TempDir dir;
  const std::string key(64, 'A');
  testutil::WriteFile(dir / "conf/catalogue.key", key + "\n");
  // Mode 0600 keeps the key readable by its owner only; a wider mode brings the warning checked at
  // the end of this test.
  ASSERT_EQ(::chmod((dir / "conf/catalogue.key").c_str(), 0600), 0);
  // The placeholder file is there to make the dat folder, in which the tool then creates the
  // catalogue.
  testutil::WriteFile(dir / "dat/.keep", "");
  const std::string cat = dir / "dat/file.dat";
  {
    // The tool is given only the catalogue path. That it used the key in the conf folder beside
    // dat shows at the end, where the same key opens the catalogue.
    testutil::RunResult r = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", cat});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  const struct {
    const char* name;
    std::string key_text;  // empty: no key file
    // This flag alone decides whether the key file is gone. An empty key_text without it writes an
    // empty key file, which is a different cause with its own words.
    bool remove;
    std::string says;
  } cases[] = {
      {"missing key file", "", true, "the key file " + dir / "conf/catalogue.key" + " is missing, and the built-in"},
      {"empty key file", "", false, "catalogue key file " + dir / "conf/catalogue.key" + " is empty"},
      {"cut short", "ABCDEF\n", false, "must hold one line of 64 upper-case hexadecimal digits"},
      {"wrong key", std::string(64, 'B') + "\n", false, "either the key is wrong or the file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove) {
      ::unlink((dir / "conf/catalogue.key").c_str());
    } else {
      testutil::WriteFile(dir / "conf/catalogue.key", c.key_text);
      // The mode is set explicitly because that of a newly written file depends on the umask, and
      // the first case has deleted the old file.
      ASSERT_EQ(::chmod((dir / "conf/catalogue.key").c_str(), 0600), 0);
    }
    datalayer::VelmoraDB db;
    db.SetKeyBase(dir.path());
    EXPECT_TRUE(db.Init(cat));
    EXPECT_FALSE(db.IsOpen());
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    EXPECT_EQ(db.NotReady().rfind("not ready: " + cat + " cannot be opened: ", 0), 0u) << db.NotReady();
    // Only a telling piece of each message is looked for, since the full wording is checked in the
    // test above.
    EXPECT_NE(db.NotReady().find(c.says), std::string::npos) << db.NotReady();
  }
  // The right key opens it, and a key file others may read is used with one warning.
  testutil::WriteFile(dir / "conf/catalogue.key", key + "\n");
  // Mode 0644 lets group and others read the key. That must not stop the opening, only lead to a
  // warning.
  ASSERT_EQ(::chmod((dir / "conf/catalogue.key").c_str(), 0644), 0);
  // The capture starts after the failing cases, so it holds only what this last opening logs.
  testutil::LogCapture log;
  datalayer::VelmoraDB db;
  db.SetKeyBase(dir.path());
  EXPECT_FALSE(db.Init(cat));
  EXPECT_TRUE(db.IsOpen());
  // Once the catalogue is open there is no reason to report, so the text is empty.
  EXPECT_EQ(db.NotReady(), "");
  const std::string warning = "catalogue key file " + dir / "conf/catalogue.key" +
                              " has mode 0644, so others than its owner may read the key: run chmod 600 " +
                              dir / "conf/catalogue.key";
  const std::vector<std::string> warnings = log.Messages(vlog::Level::WARNING);
  // Comparing the whole list proves that the warning comes exactly once and that no other warning
  // joins it.
  EXPECT_EQ(warnings, std::vector<std::string>{warning});
}

}  // namespace
