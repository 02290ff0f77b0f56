// The decision of an announcement, as a table of facts: which step follows
// and what it answers, first match winning.
#include "restapi/upload/UploadAnnounce.h"

#include <gtest/gtest.h>

namespace {

using restapi::AnnounceDecision;
using restapi::AnnounceFacts;
using restapi::AnnounceStep;
using restapi::UploadState;

TEST(UploadAnnounceTest, DecisionTable) {
  // The baseline for each row. A row changes only the facts it is about, so a changed default in
  // AnnounceFacts can shift many rows at once.
  const AnnounceFacts plain;  // a new file, all checks passed
  // Works on a copy, so one row's changes cannot leak into the next.
  auto with = [&](auto change) {
    AnnounceFacts f = plain;
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    AnnounceFacts facts;
    AnnounceStep step;
    int64_t code, offset;
  } cases[] = {
      {"a new file", plain, AnnounceStep::kNewEntry, 0, 0},
      {"label not ready, whatever else holds",
       with([](AnnounceFacts& f) {
         // The later facts would each lead to 15 on their own; 50 shows that the label is tested
         // before them.
         f.labelReady = false;
         f.catalogued = true;
         f.entry = UploadState::kPlaced;
       }),
       AnnounceStep::kAnswer, 50, 0},
      {"placed entry: the save is retried before anything else",
       with([](AnnounceFacts& f) {
         f.entry = UploadState::kPlaced;
         // A count is set, yet the expected offset is 0: the received count is reported only when
         // an upload is resumed.
         f.received = 900;
         f.catalogued = true;
         f.fileOk = false;
         f.completeAtTarget = true;
       }),
       AnnounceStep::kRetryCompletion, 15, 0},
      {"verified entry, not placed: the move is retried before anything else",
       with([](AnnounceFacts& f) {
         f.entry = UploadState::kVerified;
         f.catalogued = true;
         f.completeAtTarget = true;
         // Even FReset does not throw away a file whose content is already verified; only its
         // completion is tried again.
         f.reset = true;
       }),
       AnnounceStep::kRetryCompletion, 15, 0},
      {"placed entry, FReset 1 and another Method",
       with([](AnnounceFacts& f) {
         f.entry = UploadState::kPlaced;
         f.reset = true;
         f.uploadRequest = false;
       }),
       AnnounceStep::kRetryCompletion, 15, 0},
      {"catalogued and present, with bad texts and an entry",
       with([](AnnounceFacts& f) {
         f.catalogued = true;
         // The unusable folder would answer 51, but a catalogued file needs no folder, so that
         // check must come later.
         f.deviceFolderOk = false;
         f.entry = UploadState::kReceiving;
       }),
       AnnounceStep::kAlreadyCatalogued, 15, 0},
      {"catalogued, another Method", with([](AnnounceFacts& f) {
         f.catalogued = true;
         f.uploadRequest = false;
       }),
       AnnounceStep::kAlreadyCatalogued, 15, 0},
      {"device folder unusable before the file name", with([](AnnounceFacts& f) {
         // Both facts are bad, which fixes the order: the folder's 51 wins over the file name's
         // 17.
         f.deviceFolderOk = false;
         f.fileOk = false;
       }),
       AnnounceStep::kAnswer, 51, 0},
      {"file name unusable", with([](AnnounceFacts& f) { f.fileOk = false; }), AnnounceStep::kAnswer, 17, 0},
      {"no upload folder", with([](AnnounceFacts& f) { f.uploadFolderSet = false; }), AnnounceStep::kAnswer, 51, 0},
      {"complete at the target, an entry receiving, another Method",
       with([](AnnounceFacts& f) {
         // The finished file wins over both the open entry, which would resume, and the other
         // Method, which would give kNoUpload.
         f.completeAtTarget = true;
         f.entry = UploadState::kReceiving;
         f.uploadRequest = false;
       }),
       AnnounceStep::kCatalogueInPlace, 15, 0},
      {"another Method", with([](AnnounceFacts& f) { f.uploadRequest = false; }), AnnounceStep::kNoUpload, 0, 0},
      {"another Method with an entry", with([](AnnounceFacts& f) {
         f.uploadRequest = false;
         f.entry = UploadState::kReceiving;
         // The 40 bytes received are not offered for resuming, because the Method is judged before
         // the entry.
         f.received = 40;
       }),
       AnnounceStep::kNoUpload, 0, 0},
      {"receiving: resumed at its count", with([](AnnounceFacts& f) {
         f.entry = UploadState::kReceiving;
         f.received = 4000;
       }),
       AnnounceStep::kResume, 0, 4000},
      {"announced, not yet sent", with([](AnnounceFacts& f) { f.entry = UploadState::kAnnounced; }),
       AnnounceStep::kResume, 0, 0},
      {"receiving, FReset 1", with([](AnnounceFacts& f) {
         f.entry = UploadState::kReceiving;
         f.received = 4000;
         // Differs from the resumed row above only in this flag: the offset drops from 4000 to 0,
         // so the phone sends the file from its start.
         f.reset = true;
       }),
       AnnounceStep::kRestart, 0, 0},
      {"FReset 1 without an entry", with([](AnnounceFacts& f) { f.reset = true; }), AnnounceStep::kNewEntry, 0, 0},
  };
  for (const Case& c : cases) {
    const AnnounceDecision d = restapi::DecideAnnounce(c.facts);
    // These are EXPECT checks, so one run reports each wrong row, and the row's text names the
    // rule that broke.
    EXPECT_EQ(d.step, c.step) << c.what;
    EXPECT_EQ(d.code, c.code) << c.what;
    EXPECT_EQ(d.offset, c.offset) << c.what;
  }
}

}  // namespace
