// The gallery reads: pages of the newest-first listing walked by cursor
// (ties of CreateTime broken by FileId, nothing lost or repeated, files added
// meanwhile not shifting a page), its filters (recycle bin, labels linked by
// file id, inclusive day bounds), its refusals, its index use; the month
// counts; the paired devices without their auth codes.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/media_test_util.h"
#include "platform/sql/Conn.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::FileCard;
using datalayer::FilePageQuery;
using datalayer::VelmoraDB;
using mediatest::AddDetail;
using mediatest::InsertMedia;
using mediatest::LinkLabel;
using mediatest::SeedFile;

// Checks the paged gallery listing, the month counts and the paired device list on catalogues
// seeded row by row. GalleryCatalogue keeps a fixture and a database opened on it; fx is declared
// first, so it exists before db opens its path and is destroyed after db. Add seeds a file that
// the listing can show, and Walk follows the cursor from page to page as a client would. The index
// test does not call the read but explains a copy of its statement, so the two have to be changed
// together.
struct GalleryCatalogue {
  testutil::CatalogueFixture fx;
  VelmoraDB db;
  // Googletest's ASSERT macros return from the function and cannot be used in a constructor, hence
  // EXPECT.
  GalleryCatalogue() { EXPECT_FALSE(db.Init(fx.path())); }

  // A file with a detail; returns {FileId, FileDetailId}.
  std::pair<int64_t, int64_t> Add(int64_t n, const std::string& time, int64_t state = 0) {
    SeedFile s;
    s.n = n;
    s.createTime = time;
    s.state = state;
    s.md5 = "MD5-" + std::to_string(n);
    const int64_t id = InsertMedia(fx, s);
    // The detail is needed: a file without one is not listed.
    return {id, AddDetail(fx, id, std::to_string(n))};
  }

  // Every page of `q` walked by cursor: the ids in the order given.
  std::vector<int64_t> Walk(FilePageQuery q, int* pages = nullptr) {
    std::vector<int64_t> ids;
    int n = 0;
    for (;;) {
      std::vector<FileCard> page;
      Error err = db.ListFilePage(q, &page);
      EXPECT_FALSE(err) << err.message();
      // Without this break a failing read could repeat for ever, or reach back() on an empty page.
      if (err) break;
      ++n;
      for (const FileCard& c : page) ids.push_back(c.FileId);
      // A page shorter than the limit is the last one. When the files fill the last page exactly,
      // one more read is needed and comes back empty.
      if (static_cast<int>(page.size()) < q.limit) break;
      // The cursor is the last card's time and id together; the time alone could not tell apart
      // files that share it. q is a copy, so the caller's query keeps no cursor.
      q.hasCursor = true;
      q.cursorTime = page.back().CreateTime;
      q.cursorId = page.back().FileId;
    }
    if (pages) *pages = n;
    return ids;
  }
};

TEST(GalleryReadTest, PagesWalkEveryFileOnceNewestFirstWithTiesByIdDescending) {
  GalleryCatalogue cat;
  std::vector<std::pair<std::string, int64_t>> want;  // (time, id)
  // i/7 picks the month and i%3 the day: files 0, 3 and 6 share 2021-01-10, files 1 and 4 share
  // 2021-01-11. Files of equal time are therefore not added one after another, and their order has
  // to come from the id.
  for (int i = 0; i < 57; ++i) {
    // Seven files share each time, so ties run across page ends.
    const std::string time = "2021-0" + std::to_string(1 + (i / 7) % 9) + "-1" + std::to_string(i % 3) + " 10:00:00";
    const auto [id, detail] = cat.Add(i + 1, time);
    want.push_back({time, id});
  }
  // A file without a detail is never listed, as in the full listing.
  SeedFile orphan;
  orphan.n = 99;
  orphan.createTime = "2030-01-01 00:00:00";
  // Its 2030 date would put it at the top of the first page if it were listed.
  InsertMedia(cat.fx, orphan);
  // Pairs compare by time, then by id, so descending order gives newest first and the higher id
  // first among ties. The times have a fixed width, so text order is date order.
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<int64_t> ids;
  for (const auto& w : want) ids.push_back(w.second);

  // Limit 1 ends a page inside every tie, 56 leaves one file over, 57 fills a page exactly and
  // 1000 takes everything at once.
  for (int limit : {1, 5, 7, 56, 57, 1000}) {
    SCOPED_TRACE(limit);
    FilePageQuery q;
    q.limit = limit;
    int pages = 0;
    EXPECT_EQ(cat.Walk(q, &pages), ids);
    // Limit 5 gives 11 full pages and one of 2, so 57/5+1 = 12. Limit 57 gives 2, the second being
    // empty, and limit 1000 gives 0+1 = 1.
    EXPECT_EQ(pages, 57 / limit + 1);
  }
}

TEST(GalleryReadTest, FileAddedAfterAPageNeitherShiftsNorRepeatsTheNextOne) {
  GalleryCatalogue cat;
  for (int i = 0; i < 6; ++i) cat.Add(i + 1, "2021-05-0" + std::to_string(i + 1) + " 00:00:00");
  FilePageQuery q;
  q.limit = 3;
  std::vector<FileCard> first, second;
  ASSERT_FALSE(cat.db.ListFilePage(q, &first));
  cat.Add(50, "2022-01-01 00:00:00");  // newer than every file: before the first page
  q.hasCursor = true;
  q.cursorTime = first.back().CreateTime;
  q.cursorId = first.back().FileId;
  ASSERT_FALSE(cat.db.ListFilePage(q, &second));
  ASSERT_EQ(second.size(), 3u);
  // The first page ended at 2021-05-04, so the next one starts at 05-03. Skipping three rows
  // instead would give 05-04 again, because the added file has pushed each row down by one.
  EXPECT_EQ(second[0].CreateTime, "2021-05-03 00:00:00");
  EXPECT_EQ(second[2].CreateTime, "2021-05-01 00:00:00");
}

TEST(GalleryReadTest, FiltersSelectTheBinLabelsAndInclusiveDays) {
  GalleryCatalogue cat;
  const auto a = cat.Add(1, "2021-03-01 00:00:00");
  // The last second of March; c is the first second of April and d the last of February, so a day
  // bound that is off by one second changes a result.
  const auto b = cat.Add(2, "2021-03-31 23:59:59");
  const auto c = cat.Add(3, "2021-04-01 00:00:00");
  const auto d = cat.Add(4, "2021-02-28 23:59:59", /*state=*/2);
  // State 1 is not the bin: this file is expected in the ordinary listing.
  const auto e = cat.Add(5, "2021-03-15 12:00:00", /*state=*/1);
  LinkLabel(cat.fx, 7, a.first, a.second);
  LinkLabel(cat.fx, 7, b.first, b.second);
  LinkLabel(cat.fx, 8, b.first, b.second);
  LinkLabel(cat.fx, 200000001, c.first, c.second);  // a device label
  // d carries label 7 too but is in the bin, so it must be missing from the plain label 7 case and
  // appear in the last one.
  LinkLabel(cat.fx, 7, d.first, d.second);

  struct Case {
    const char* name;
    FilePageQuery q;
    std::vector<int64_t> want;
  };
  // An empty day leaves that end open, and an empty label list does not filter.
  auto Q = [](bool bin, std::vector<int64_t> labels, std::string from, std::string to) {
    FilePageQuery q;
    q.recycled = bin;
    q.labelIds = std::move(labels);
    q.from = std::move(from);
    q.to = std::move(to);
    return q;
  };
  // The expected ids are in listing order, newest first. With two labels a file needs both: a has
  // only 7, so b alone remains. The upper day counts in full: up to 2021-03-31 keeps b at 23:59:59
  // and drops c one second later.
  const Case cases[] = {
      {"all but the bin", Q(false, {}, "", ""), {c.first, b.first, e.first, a.first}},
      {"the bin only", Q(true, {}, "", ""), {d.first}},
      {"one label", Q(false, {7}, "", ""), {b.first, a.first}},
      {"every one of two labels", Q(false, {7, 8}, "", ""), {b.first}},
      {"a device label", Q(false, {200000001}, "", ""), {c.first}},
      {"a label with no file", Q(false, {9}, "", ""), {}},
      {"a month, both ends inclusive", Q(false, {}, "2021-03-01", "2021-03-31"), {b.first, e.first, a.first}},
      {"one day", Q(false, {}, "2021-03-31", "2021-03-31"), {b.first}},
      {"from a day on", Q(false, {}, "2021-03-15", ""), {c.first, b.first, e.first}},
      {"up to a day", Q(false, {}, "", "2021-03-01"), {a.first}},
      {"the bin by day and label", Q(true, {7}, "2021-02-28", "2021-02-28"), {d.first}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(cat.Walk(k.q), k.want);
  }
  std::vector<FileCard> page;
  ASSERT_FALSE(cat.db.ListFilePage(Q(false, {}, "2021-03-31", "2021-03-31"), &page));
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].FileDetailId, b.second);
  EXPECT_EQ(page[0].FileName, "f2.jpg");
  EXPECT_EQ(page[0].FileMD5, "MD5-2");
  // Above 32 bits, so a size cut short on its way into the card would show.
  EXPECT_EQ(page[0].FileSize, 5000000002LL);
  EXPECT_TRUE(page[0].HasThumbnail);
  EXPECT_EQ(page[0].FileAttr, datalayer::FileAttr::kImage);
}

TEST(GalleryReadTest, MalformedQueriesAreRefusedBeforeAnyStatement) {
  GalleryCatalogue cat;
  struct Case {
    const char* name;
    FilePageQuery q;
  };
  std::vector<Case> cases;
  // Each case changes a default query in one respect, so the refusal can have no other cause.
  auto add = [&](const char* name, auto change) {
    FilePageQuery q;
    change(q);
    cases.push_back({name, q});
  };
  add("limit 0", [](FilePageQuery& q) { q.limit = 0; });
  add("limit above the page cap", [](FilePageQuery& q) { q.limit = VelmoraDB::kMaxPage + 1; });
  add("a day with a time", [](FilePageQuery& q) { q.from = "2021-03-01 00:00:00"; });
  add("a day in another form", [](FilePageQuery& q) { q.to = "01/03/2021"; });
  add("SQL in a day", [](FilePageQuery& q) { q.to = "2021' OR 1"; });
  // The same id 17 times: the length of the list is what counts, even when it names a single
  // label.
  add("too many labels", [](FilePageQuery& q) { q.labelIds.assign(17, 1); });
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Starts with one card to show that a refused query also clears the output.
    std::vector<FileCard> page(1);
    EXPECT_TRUE(cat.db.ListFilePage(k.q, &page));
    EXPECT_TRUE(page.empty());
  }
  // Never initialised, so even an unchanged default query must return an error.
  VelmoraDB closed;
  std::vector<FileCard> page;
  EXPECT_TRUE(closed.ListFilePage(FilePageQuery(), &page));
}

TEST(GalleryReadTest, PagesReadTheCreateTimeIndexWithoutASort) {
  GalleryCatalogue cat;
  std::unique_ptr<sql::Conn> conn = cat.fx.Connect();
  ASSERT_TRUE(conn);
  // The statement as the read builds it for a later page, with and without
  // a day bound.
  for (const char* bound : {"", " AND A.CreateTime>=? AND A.CreateTime<?"}) {
    SCOPED_TRACE(bound);
    const std::string text =
        std::string("EXPLAIN QUERY PLAN SELECT A.FileId FROM MediaFile A, FileType D WHERE D.FileTypeId=A.FileTypeId "
                    "AND A.FileState!=2") + bound +
        " AND (A.CreateTime<? OR (A.CreateTime=? AND A.FileId<?)) AND EXISTS (SELECT 1 FROM File2FileDetail C "
        "WHERE C.FileId=A.FileId) ORDER BY A.CreateTime DESC, A.FileId DESC LIMIT 100";
    sqlite3_stmt* stmt = nullptr;
    // The parameters stay unbound: EXPLAIN QUERY PLAN only describes the statement and needs no
    // values.
    ASSERT_EQ(sqlite3_prepare_v2(conn->handle(), text.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(conn->handle());
    std::string plan;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Column 3 of the plan rows is the readable detail text.
      plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
      plan += " | ";
    }
    // Finalized before the checks, so no statement is left open on the connection.
    sqlite3_finalize(stmt);
    EXPECT_NE(plan.find("INDEX MediaFile_CreateTime"), std::string::npos) << plan;
    // SQLite reports a separate sort step as a temporary B-tree. Its absence means that rows come
    // out of the index already in order and a page can stop at its LIMIT.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

TEST(GalleryReadTest, MonthCountsAndPairedDevices) {
  GalleryCatalogue cat;
  cat.Add(1, "2021-03-01 00:00:00");
  cat.Add(2, "2021-03-31 23:59:59");
  cat.Add(3, "2020-12-01 00:00:00");
  cat.Add(4, "2021-03-05 00:00:00", 2);
  cat.Add(5, "2019-01-05 00:00:00", 2);
  std::vector<datalayer::MonthCount> months;
  // false counts the files outside the bin: March has three files but one is in state 2, which
  // leaves 2, and 2019-01 is missing because its only file is in the bin.
  ASSERT_FALSE(cat.db.GetMonthCounts(false, &months));
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].Month + "=" + std::to_string(months[0].Count), "2021-03=2");
  EXPECT_EQ(months[1].Month + "=" + std::to_string(months[1].Count), "2020-12=1");
  ASSERT_FALSE(cat.db.GetMonthCounts(true, &months));
  // The vector still held two months from the first call, so a size of 2 shows that it is
  // replaced, not appended to.
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].Month, "2021-03");
  EXPECT_EQ(months[1].Month, "2019-01");

  std::vector<datalayer::PairedDevice> devices;
  ASSERT_FALSE(cat.db.ListPairedDevices(&devices));
  EXPECT_TRUE(devices.empty());
  ASSERT_FALSE(cat.db.UpdateLoginInfo({"Old phone", "dev-1", "SECRET-1", "2024-01-01 08:00:00", 0, 0}));
  ASSERT_FALSE(cat.db.UpdateLoginInfo({"Tablet", "dev-2", "SECRET-2", "2024-05-01 08:00:00", 0, 0}));
  ASSERT_FALSE(cat.db.ListPairedDevices(&devices));
  ASSERT_EQ(devices.size(), 2u);
  // The latest login comes first: Tablet in May stands before Old phone in January, although it
  // was stored second.
  EXPECT_EQ(devices[0].ClientName + "|" + devices[0].ClientUUID + "|" + devices[0].LoginTime,
            "Tablet|dev-2|2024-05-01 08:00:00");
  EXPECT_EQ(devices[1].ClientName, "Old phone");
}

}  // namespace
