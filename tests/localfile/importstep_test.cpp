// The per-file decision of an import, from facts alone: no file, tool or
// catalogue is touched.
#include "localfile/importstep.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using localfile::CatalogueRow;
using localfile::FileDecision;
using localfile::FileFacts;
using localfile::FileOutcome;
using localfile::LoadCounter;
using localfile::LoadProgress;

namespace {

// One digest serves the file at hand and the catalogue's row alike, and both thumbnail names are
// built from it, so in the tables a new and an old thumbnail path differ by their directory alone:
// /t/b against /t/a.
const char* kMd5 = "0123456789ABCDEF0123456789ABCDEF";

// A landscape photo at /m/b/new.jpg, modified 2016-01-01, not catalogued.
FileFacts Photo() {
  // The base of the other fixtures too: a field changed here changes the videos and audio files as
  // well, unless they set it again.
  FileFacts f;
  f.path = "/m/b/new.jpg";
  f.fileName = "new.jpg";
  f.type.FileTypeId = 2;
  f.type.FileAttr = datalayer::FileAttr::kImage;
  f.type.FileType = datalayer::ThumbKind::kImage;
  f.type.FileThumb = 1;
  f.md5 = kMd5;
  f.size = 1234;
  // The seconds do not stand for the time the texts name. The duplicate-or-moved cases rest on the
  // text: the row's 2015-12-31 23:59:59 counts as earlier than this file, which it would not be
  // against second 1000.
  f.birthSec = f.modifySec = 1000;
  f.birthText = f.modifyText = "2016-01-01 00:00:00";
  f.photo.ok = true;
  f.photo.width = 64;
  f.photo.height = 48;
  f.photo.orient = 6;
  f.relPath = "/b/new.jpg";
  f.thumbPath = "/t/b/" + std::string(kMd5) + ".png";
  f.relThumb = "/b/" + std::string(kMd5) + ".png";
  return f;
}

FileFacts Video() {
  // The path, name and type are replaced and the photo facts emptied; digest, times and thumbnail
  // paths stay those of the photo.
  FileFacts f = Photo();
  f.path = "/m/b/new.mp4";
  f.fileName = "new.mp4";
  f.type.FileTypeId = 113;
  f.type.FileAttr = datalayer::FileAttr::kVideo;
  // Kind 3 is the type's own and differs from the video kind, 4. A new video is expected with 3, a
  // catalogued or moved one with 4, so the table shows which of the two the decision took.
  f.type.FileType = datalayer::FromInt<datalayer::ThumbKind>(3);
  f.photo = localfile::PhotoFacts();
  return f;
}

// With 3 as `attr` this gives a file that is neither image, video nor audio. It keeps the photo's
// thumbPath although its type has no thumbnails, which is why a moved audio file is still expected
// to show /t/b as its last thumbnail name.
FileFacts Audio(int64_t attr = datalayer::ToInt(datalayer::FileAttr::kAudio)) {
  FileFacts f = Photo();
  f.path = "/m/b/new.mp3";
  f.fileName = "new.mp3";
  f.type.FileAttr = datalayer::FromInt<datalayer::FileAttr>(attr);
  f.type.FileType = datalayer::FromInt<datalayer::ThumbKind>(100);
  f.type.FileThumb = 0;
  f.photo = localfile::PhotoFacts();
  f.relThumb.clear();
  return f;
}

// The catalogue's row for the digest: /m/a/old.jpg, present, with its
// thumbnail, modified before the file at hand.
CatalogueRow Found() {
  CatalogueRow row;
  row.found = true;
  row.rec.FileName = "old.jpg";
  row.rec.FilePath = "/m/a/old.jpg";
  row.rec.ThumbnailPath = "/t/a/" + std::string(kMd5) + ".png";
  // One second before the photo's own 2016-01-01 00:00:00. With both files present and different
  // paths, an unchanged row therefore makes the file at hand a duplicate.
  row.rec.ModifyTime = "2015-12-31 23:59:59";
  row.fileExists = true;
  row.thumbExists = true;
  return row;
}

// One row of the decision table. `change` runs on a copy of `facts` and a fresh Found() row, so a
// case states just what differs from the usual pair, and no case can affect the next.
struct Case {
  const char* what;
  FileFacts facts;
  std::function<void(FileFacts&, CatalogueRow&)> change;  // applied to the facts and the row
  FileOutcome outcome;
  // A pointer to a member of LoadProgress, the total this file adds to; null where the file is
  // counted in no total.
  LoadCounter counter;
  // The thumbnail due: "" none, else "kind source dest WxH orientation".
  std::string thumb;
  // What the progress shows as the last thumbnail: "-" nothing, "*" only
  // after the write, else the name.
  std::string name;
  // Report items as "path:mark" joined by blanks.
  std::string report;
};

// Folds the whole thumbnail order into one string, so a single comparison covers its kind, both
// paths, box and orientation. A photo gives "1 /m/b/new.jpg /t/b/<digest>.png 512x384 6".
std::string ThumbText(const FileDecision& d) {
  // Without an order the remaining fields carry no meaning and are not compared.
  if (!d.thumb.due) return "";
  return std::to_string(datalayer::ToInt(d.thumb.kind)) + " " + d.thumb.source + " " + d.thumb.destination + " " +
         std::to_string(d.thumb.width) + "x" + std::to_string(d.thumb.height) + " " +
         std::to_string(d.thumb.orientation);
}

// Keeps the order of the items, so the tables also fix that the catalogued file is reported before
// the file at hand.
std::string ReportText(const FileDecision& d) {
  std::string out;
  for (const auto& item : d.report) {
    if (!out.empty()) out += " ";
    out += item.Path + ":" + item.Reserve;
  }
  return out;
}

}  // namespace

// Each case starts from a catalogued copy elsewhere and changes it into the situation named. The
// expected values then pin the outcome, the total counted, the thumbnail due, the name shown and
// the report together, since a wrong pairing of these is as harmful as a wrong outcome.
TEST(ImportStepTest, DecisionTable) {
  const std::string md5 = kMd5;
  const std::string newThumb = "/t/b/" + md5 + ".png";
  const std::string oldThumb = "/t/a/" + md5 + ".png";
  // Undoes the Found() row the loop hands in, leaving a default one as for a digest the catalogue
  // does not know.
  auto none = [](FileFacts&, CatalogueRow& row) { row = CatalogueRow(); };
  auto found = [](FileFacts&, CatalogueRow&) {};
  // Pointers to members, compared as such: no LoadProgress object is needed to see which total was
  // chosen.
  const LoadCounter image = &LoadProgress::TotalImageFiles;
  const LoadCounter video = &LoadProgress::TotalVideoFiles;
  const LoadCounter audio = &LoadProgress::TotalAudioFiles;
  const std::vector<Case> cases = {
      // New content.
      {"new photo", Photo(), none, FileOutcome::kNew, image,
       "1 /m/b/new.jpg " + newThumb + " 512x384 6", "*", ""},
      {"new portrait photo with its thumbnail", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         // A case with its own change must clear the row itself, since it takes the place of
         // `none`; otherwise it would be judged as a copy of old.jpg.
         row = CatalogueRow();
         f.photo.width = 48;
         f.photo.height = 64;
         // With the thumbnail already there no new one is ordered, but its name is still shown
         // once the write is done.
         f.thumbExists = true;
       },
       FileOutcome::kNew, image, "", "*", ""},
      {"new photo of a type without thumbnails", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         row = CatalogueRow();
         // No thumbnail is ordered, yet the name is expected as for other new photos: it does not
         // hang on the order.
         f.type.FileThumb = 0;
       },
       FileOutcome::kNew, image, "", "*", ""},
      {"new photo whose metadata failed: portrait box", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         row = CatalogueRow();
         // Width, height and orientation fall back to 0. As 0 is not wider than 0, the box is the
         // portrait one, 384x512, with orientation 0. A video without dimensions gets 512x384
         // instead.
         f.photo = localfile::PhotoFacts();
       },
       FileOutcome::kNew, image, "1 /m/b/new.jpg " + newThumb + " 384x512 0", "*", ""},
      {"new raw photo", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         row = CatalogueRow();
         // The kind in the order follows the type, 2 for raw, while source, box and orientation
         // stay those of an ordinary photo.
         f.type.FileType = datalayer::ThumbKind::kRaw;
       },
       FileOutcome::kNew, image, "2 /m/b/new.jpg " + newThumb + " 512x384 6", "*", ""},
      {"new video: its type's kind", Video(), none, FileOutcome::kNew, video,
       "3 /m/b/new.mp4 " + newThumb + " 512x384 0", "*", ""},
      {"new audio", Audio(), none, FileOutcome::kNew, audio, "", "-", ""},
      {"new file of another kind counts as audio", Audio(3), none, FileOutcome::kNew, audio, "",
       "-", ""},
      // The catalogued file itself.
      {"same photo with its thumbnail", Photo(),
       [](FileFacts& f, CatalogueRow&) { f.path = "/m/a/old.jpg"; }, FileOutcome::kSame, image,
       "", oldThumb, ""},
      {"same photo, thumbnail missing", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         // Equal paths make this the catalogued file itself. The missing thumbnail is then made
         // again at the row's path under /t/a, not at the facts' path under /t/b, so the record
         // stays true.
         f.path = "/m/a/old.jpg";
         row.thumbExists = false;
       },
       FileOutcome::kSame, image, "1 /m/a/old.jpg " + oldThumb + " 512x384 6", oldThumb, ""},
      {"same path written with backslashes", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         f.path = "/m/a/old.jpg";
         // In the string itself each separator is a single backslash. The two spellings must
         // compare equal, or the file would be reported as a duplicate of itself.
         row.rec.FilePath = "\\m\\a\\old.jpg";
       },
       FileOutcome::kSame, image, "", oldThumb, ""},
      {"same video, thumbnail missing: the video kind", Video(),
       [](FileFacts& f, CatalogueRow& row) {
         // Sets both paths at once, so the file is the catalogued one; the row's thumbnail path is
         // left alone and becomes the destination.
         f.path = row.rec.FilePath = "/m/a/old.mp4";
         row.thumbExists = false;
       },
       FileOutcome::kSame, video, "4 /m/a/old.mp4 " + oldThumb + " 512x384 0", oldThumb, ""},
      {"same audio", Audio(),
       [](FileFacts& f, CatalogueRow& row) {
         f.path = row.rec.FilePath = "/m/a/old.mp3";
         // Even a missing thumbnail orders nothing for audio, though the row's thumbnail name is
         // still shown.
         row.thumbExists = false;
       },
       FileOutcome::kSame, audio, "", oldThumb, ""},
      {"same file of another kind counts nothing", Audio(3),
       [](FileFacts& f, CatalogueRow& row) { f.path = row.rec.FilePath = "/m/a/old.mp3"; },
       FileOutcome::kSame, nullptr, "", oldThumb, ""},
      // Another copy of a catalogued file.
      {"copy modified later: duplicate", Photo(), found, FileOutcome::kDuplicate, image, "",
       oldThumb, "/m/a/old.jpg:ok /m/b/new.jpg:no"},
      {"copy modified in the same second: duplicate", Photo(),
       [](FileFacts&, CatalogueRow& row) { row.rec.ModifyTime = "2016-01-01 00:00:00"; },
       FileOutcome::kDuplicate, image, "", oldThumb, "/m/a/old.jpg:ok /m/b/new.jpg:no"},
      {"duplicate whose record lacks its thumbnail", Photo(),
       [](FileFacts&, CatalogueRow& row) { row.thumbExists = false; }, FileOutcome::kDuplicate,
       image, "1 /m/a/old.jpg " + oldThumb + " 512x384 6", oldThumb,
       "/m/a/old.jpg:ok /m/b/new.jpg:no"},
      {"path differing in letter case is another file", Photo(),
       [](FileFacts& f, CatalogueRow&) { f.path = "/m/a/OLD.jpg"; }, FileOutcome::kDuplicate,
       image, "", oldThumb, "/m/a/old.jpg:ok /m/a/OLD.jpg:no"},
      // The catalogued content moves here.
      {"copy modified earlier: moved", Photo(),
       [](FileFacts&, CatalogueRow& row) { row.rec.ModifyTime = "2016-01-01 00:00:01"; },
       FileOutcome::kMoved, image, "1 /m/b/new.jpg " + newThumb + " 512x384 6", newThumb,
       "/m/a/old.jpg:no /m/b/new.jpg:ok"},
      {"catalogued file gone: moved, thumbnail made although present", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         // The row's file is gone, so its time no longer matters: it is earlier than the new
         // file's, which would otherwise mean a duplicate.
         row.fileExists = false;
         // A moved file gets its thumbnail made anew even when one lies at the destination, unlike
         // a new file, which keeps it.
         f.thumbExists = true;
       },
       FileOutcome::kMoved, image, "1 /m/b/new.jpg " + newThumb + " 512x384 6", newThumb,
       "/m/a/old.jpg:no /m/b/new.jpg:ok"},
      {"stored time unreadable: moved", Photo(),
       [](FileFacts&, CatalogueRow& row) { row.rec.ModifyTime = "never"; }, FileOutcome::kMoved,
       image, "1 /m/b/new.jpg " + newThumb + " 512x384 6", newThumb,
       "/m/a/old.jpg:no /m/b/new.jpg:ok"},
      {"moved video: the video kind", Video(),
       [](FileFacts&, CatalogueRow& row) { row.fileExists = false; }, FileOutcome::kMoved, video,
       "4 /m/b/new.mp4 " + newThumb + " 512x384 0", newThumb, "/m/a/old.jpg:no /m/b/new.mp4:ok"},
      {"moved audio: no thumbnail", Audio(),
       [](FileFacts&, CatalogueRow& row) { row.fileExists = false; }, FileOutcome::kMoved, audio,
       "", newThumb, "/m/a/old.jpg:no /m/b/new.mp3:ok"},
      // Deleted by a client while the run went on: passed over, whatever
      // the row holds.
      {"deleted during the run, not catalogued", Photo(),
       [](FileFacts& f, CatalogueRow& row) {
         // Set together with an empty row here and with a found row in the next case: the mark
         // must win over both the new and the duplicate outcome.
         f.deletedThisRun = true;
         row = CatalogueRow();
       },
       FileOutcome::kDeleted, nullptr, "", "-", ""},
      {"deleted during the run, its row still found", Video(),
       [](FileFacts& f, CatalogueRow&) { f.deletedThisRun = true; }, FileOutcome::kDeleted, nullptr, "", "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is const, and `change` writes to what it is given.
    FileFacts facts = c.facts;
    CatalogueRow row = Found();
    c.change(facts, row);
    // Both arguments are final here; the checks below read `facts` again, so they see the changed
    // paths and type.
    const FileDecision d = localfile::DecideFile(facts, row);
    EXPECT_EQ(d.outcome, c.outcome);
    EXPECT_EQ(d.counter, c.counter);
    EXPECT_EQ(ThumbText(d), c.thumb);
    // "-" demands that no name is set at all, which value_or alone could not tell from a name
    // spelled "-".
    if (c.name == "-") {
      EXPECT_FALSE(d.thumbnailName.has_value());
    } else if (c.name == "*") {
      // value_or turns an absent name into a plain mismatch instead of an access to an empty
      // optional.
      EXPECT_EQ(d.thumbnailName.value_or("-"), facts.thumbPath);
      EXPECT_TRUE(d.nameNeedsWrite);
    } else {
      EXPECT_EQ(d.thumbnailName.value_or("-"), c.name);
      EXPECT_FALSE(d.nameNeedsWrite);
    }
    EXPECT_EQ(ReportText(d), c.report);
    // Both items carry the kind of the file at hand, including the one for the catalogued file.
    // Without a report the loop checks nothing; the text comparison above covers that.
    for (const auto& item : d.report) EXPECT_EQ(item.Type, facts.type.FileAttr);
  }
}

// These counters tell what became of a file, apart from the totals by kind in the decision table.
// The kind matters for new files alone: a catalogued file of another kind adds to no total but
// does count as AlreadyCatalogued.
TEST(ImportStepTest, OutcomeCounterByOutcomeAndKind) {
  struct OutcomeCase {
    const char* what;
    FileOutcome outcome;
    FileFacts facts;
    // Null for a deleted file, which no outcome counter takes.
    LoadCounter want;
  };
  const OutcomeCase cases[] = {
      {"new photo", FileOutcome::kNew, Photo(), &LoadProgress::NewImageFiles},
      {"new video", FileOutcome::kNew, Video(), &LoadProgress::NewVideoFiles},
      {"new audio", FileOutcome::kNew, Audio(), &LoadProgress::NewAudioFiles},
      {"new file of another kind counts as audio", FileOutcome::kNew, Audio(3), &LoadProgress::NewAudioFiles},
      {"the catalogued photo itself", FileOutcome::kSame, Photo(), &LoadProgress::AlreadyCatalogued},
      {"the catalogued file of another kind", FileOutcome::kSame, Audio(3), &LoadProgress::AlreadyCatalogued},
      {"a copy", FileOutcome::kDuplicate, Video(), &LoadProgress::Duplicates},
      {"moved here", FileOutcome::kMoved, Photo(), &LoadProgress::MovedFiles},
      {"deleted during the run", FileOutcome::kDeleted, Photo(), nullptr},
  };
  for (const OutcomeCase& c : cases) {
    EXPECT_EQ(localfile::OutcomeCounter(c.outcome, c.facts), c.want) << c.what;
  }
}

// First the creation time: the earlier of the file's two times, or a photo's capture time if that
// is earlier still. Then the thumbnail box for a picture's size.
TEST(ImportStepTest, CreateTimeAndBox) {
  struct TimeCase {
    const char* what;
    // Equal seconds give the modification time.
    int64_t birth, modify;
    bool image, ok;
    const char* date;
    // "B" and "M" stand for the file's own two texts, anything else is the literal result, with
    // the capture date's colons turned into dashes.
    const char* want;
  };
  const TimeCase times[] = {
      {"earlier creation", 1, 2, false, false, "", "B"},
      {"earlier modification", 2, 1, false, false, "", "M"},
      {"same second", 1, 1, false, false, "", "M"},
      {"earlier capture", 1, 2, true, true, "2010:01:02 03:04:05", "2010-01-02 03:04:05"},
      {"later capture", 1, 2, true, true, "2030:01:02 03:04:05", "B"},
      {"capture of zeros", 1, 2, true, true, "0000:00:00 00:00:00", "B"},
      {"capture without a time", 1, 2, true, true, "2010:01:02", "B"},
      {"no capture time", 1, 2, true, true, "", "B"},
      {"failed metadata read", 1, 2, true, false, "2010:01:02 03:04:05", "B"},
      {"not a photo", 1, 2, false, true, "2010:01:02 03:04:05", "B"},
  };
  for (const TimeCase& c : times) {
    FileFacts f = c.image ? Photo() : Audio();
    f.birthSec = c.birth;
    f.modifySec = c.modify;
    // This text is the earlier one in every case, whatever the seconds say. The case with birth 2
    // and modify 1 still wants "M", so the choice between the two must go by the seconds.
    f.birthText = "2015-01-01 00:00:00";
    f.modifyText = "2016-01-01 00:00:00";
    f.photo.ok = c.ok;
    f.photo.date = c.date;
    const std::string want = std::string(c.want) == "B"   ? f.birthText
                             : std::string(c.want) == "M" ? f.modifyText
                                                          : c.want;
    EXPECT_EQ(localfile::ChooseCreateTime(f), want) << c.what;
  }

  struct BoxCase {
    uint32_t w, h, boxW, boxH;
  };
  // Landscape needs a width strictly greater than the height: 64x48 gives 512x384, while the
  // square 50x50 and the unknown 0x0 take the portrait 384x512.
  for (const BoxCase& c : {BoxCase{64, 48, 512, 384}, BoxCase{48, 64, 384, 512},
                           BoxCase{50, 50, 384, 512}, BoxCase{0, 0, 384, 512}}) {
    // Zero is no valid box side, so a value left unwritten fails the comparison.
    uint32_t bw = 0, bh = 0;
    localfile::ChooseThumbBox(c.w, c.h, &bw, &bh);
    EXPECT_EQ(bw, c.boxW) << c.w << "x" << c.h;
    EXPECT_EQ(bh, c.boxH) << c.w << "x" << c.h;
  }
}

// Rereading may correct a catalogued record but must not overwrite what a user set: a date is
// replaced only where it is one of the file's own times, a place only where none is stored.
TEST(ImportStepTest, RereadTable) {
  // The file: created 2015-01-01, modified 2016-01-01; a photo whose metadata
  // gives `date` and the place `lat`, `lng`.
  struct Case {
    const char* what;
    const char* rowDate;  // the row's CreateTime ("B", "M": the file's times)
    int64_t rowLat, rowLng;
    bool image;
    const char* date;     // the capture time the metadata gives
    int32_t lat, lng;
    const char* wantDate;  // empty: the date stays
    bool wantPlace;
  };
  // The hand-set 2012 date is later than the 2010 capture time and still stays, so being earlier
  // is not enough for the capture time to win. A row dated "M" without a capture time stays too,
  // although ChooseCreateTime would give "B".
  const Case cases[] = {
      {"dated by its creation, capture time now read", "B", 0, 0, true, "2010:01:02 03:04:05", 0, 0,
       "2010-01-02 03:04:05", false},
      {"dated by its modification", "M", 0, 0, true, "2010:01:02 03:04:05", 0, 0, "2010-01-02 03:04:05", false},
      {"dated by hand", "2012-05-05 10:00:00", 0, 0, true, "2010:01:02 03:04:05", 0, 0, "", false},
      {"already the capture time", "2010-01-02 03:04:05", 0, 0, true, "2010:01:02 03:04:05", 0, 0, "", false},
      {"capture time later than the file", "B", 0, 0, true, "2030:01:02 03:04:05", 0, 0, "", false},
      {"no capture time", "B", 0, 0, true, "", 0, 0, "", false},
      {"dated by its modification, rule gives its creation", "M", 0, 0, true, "", 0, 0, "", false},
      {"not a photo", "B", 0, 0, false, "2010:01:02 03:04:05", 0, 0, "", false},
      {"place added where 0, 0", "B", 0, 0, true, "", 43770000, 11250000, "", true},
      {"place added, date set by hand stays", "2012-05-05 10:00:00", 0, 0, true, "2010:01:02 03:04:05", 1, -2, "",
       true},
      {"place kept where one is", "B", 5, 0, true, "", 43770000, 11250000, "", false},
      {"place kept where the longitude alone is set", "B", 0, 7, true, "", 43770000, 11250000, "", false},
      {"both at once", "B", 0, 0, true, "2010:01:02 03:04:05", -1, 0, "2010-01-02 03:04:05", true},
  };
  for (const Case& c : cases) {
    FileFacts f = c.image ? Photo() : Audio();
    // The creation is the earlier time, so a capture time has to precede 2015-01-01 to be chosen;
    // 2030 does not.
    f.birthSec = 1;
    f.modifySec = 2;
    f.birthText = "2015-01-01 00:00:00";
    f.modifyText = "2016-01-01 00:00:00";
    f.photo.ok = c.image;
    f.photo.date = c.date;
    // Coordinates of 0, 0 count as no place; one that differs from 0 is enough, as with -1, 0.
    f.photo.isValid = c.lat != 0 || c.lng != 0;
    f.photo.lat = c.lat;
    f.photo.lng = c.lng;
    datalayer::FileInfo rec;
    rec.FileId = 9;
    rec.CreateTime = std::string(c.rowDate) == "B"   ? f.birthText
                     : std::string(c.rowDate) == "M" ? f.modifyText
                                                     : c.rowDate;
    // Either value alone marks a stored place: 5, 0 and 0, 7 are both kept.
    rec.Lat = c.rowLat;
    rec.Long = c.rowLng;
    const localfile::RereadDecision d = localfile::DecideReread(f, rec);
    // An empty createTime is the sign to leave the date, so it cannot be confused with a new
    // value.
    EXPECT_EQ(d.createTime, c.wantDate) << c.what;
    EXPECT_EQ(d.setPlace, c.wantPlace) << c.what;
    // The place is looked at only when it is to be set.
    if (c.wantPlace) {
      EXPECT_EQ(d.place.lat, c.lat) << c.what;
      EXPECT_EQ(d.place.lng, c.lng) << c.what;
      EXPECT_EQ(d.place.isValid, 1) << c.what;
    }
    // Any() must be true for a date alone, a place alone or both, and false when the record needs
    // no change.
    EXPECT_EQ(d.Any(), !std::string(c.wantDate).empty() || c.wantPlace) << c.what;
  }
}
