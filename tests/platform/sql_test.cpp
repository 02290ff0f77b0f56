// The SQL access layer: keyed connections, positional parameters, the
// zero-value row reading, errors part way through rows, open statements side
// by side, and transactions pinned to one connection.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "platform/sql/DB.h"
#include "platform/sql/FileProbe.h"
#include "platform/sql/KeyFile.h"
#include "support/TestUtil.h"

namespace {

// Sixteen digits repeated four times, so 64 upper-case characters. The key file cases cut, extend
// and compare this text, so its length and case must stay as they are.
const char kKey[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

sql::ConnOptions Options(const std::string& path, bool create = false) {
  sql::ConnOptions o;
  o.path = path;
  o.passphrase = kKey;
  o.create = create;
  return o;
}

// A keyed file holding table t(k, v) with the given rows.
class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "x.db";
    std::unique_ptr<sql::Conn> conn;
    ASSERT_FALSE(sql::Conn::Open(Options(path_, true), &conn));
    // Column v has no declared type, so SQLite keeps each value as written: '123' and '000123'
    // stay text, 2.0 stays a real. The ten rows with k from 1 to 10 are what the later counts of
    // 10 and 11 and the sum of 550 rest on.
    ASSERT_FALSE(conn->ExecText(
        "CREATE TABLE t(k INTEGER, v);"
        "INSERT INTO t VALUES (1, NULL), (2, 'abc'), (3, '123'), (4, 1.5), (5, 2.0), (6, 42),"
        " (7, ' 7'), (8, '000123'), (9, '12x'), (10, -5);"));
    conn.reset();
    ASSERT_FALSE(sql::DB::Open(Options(path_), &db_));
  }
  // Members are destroyed in reverse order, so db_ goes before the folder its file lies in.
  testutil::TempDir dir_;
  std::string path_;
  std::unique_ptr<sql::DB> db_;
};

// A value reads as an integer when the whole of it is one: '000123' gives 123 and 2.0 gives 2,
// while 1.5 and '12x' give 0 rather than 1 and 12. NULL reads as 0 and as empty text. The one
// statement is run again for each row with a new argument.
TEST_F(SqlTest, ReadsValuesByTheZeroValueRules) {
  struct Case {
    int k;
    int64_t as_int;
    const char* as_text;
  } cases[] = {
      {1, 0, ""},       {2, 0, "abc"},     {3, 123, "123"}, {4, 0, "1.5"},       {5, 2, "2.0"},
      {6, 42, "42"},    {7, 0, " 7"},      {8, 123, "000123"}, {9, 0, "12x"}, {10, -5, "-5"},
  };
  std::unique_ptr<sql::Stmt> stmt;
  ASSERT_FALSE(db_->Prepare("SELECT v FROM t WHERE k=?", &stmt));
  for (const Case& c : cases) {
    ASSERT_FALSE(stmt->Query({c.k}));
    ASSERT_TRUE(stmt->Next()) << c.k;
    EXPECT_EQ(stmt->Int(0), c.as_int) << c.k;
    EXPECT_EQ(stmt->Text(0), c.as_text) << c.k;
    EXPECT_FALSE(stmt->Next());
    // Next() returns false both at the end of the rows and on a failure; err() tells the two
    // apart.
    EXPECT_FALSE(stmt->err());
  }
  // Any leading white space makes a text no number, not only a blank.
  for (const char* ws : {"char(13)", "char(11)", "char(12)"}) {
    ASSERT_FALSE(db_->Prepare(std::string("SELECT ") + ws + " || '7'", &stmt));
    ASSERT_FALSE(stmt->Query({}));
    ASSERT_TRUE(stmt->Next());
    EXPECT_EQ(stmt->Int(0), 0) << ws;
  }
}

TEST_F(SqlTest, ParametersAreValuesNeverStatementText) {
  std::unique_ptr<sql::Stmt> stmt;
  ASSERT_FALSE(db_->Prepare("SELECT COUNT(*) FROM t WHERE v=?", &stmt));
  // Pasted between quotes, this text would turn the condition into v='abc' OR '1'='1' and count
  // all ten rows. Bound as a value it is compared whole with v and matches none; COUNT still
  // yields its one row, holding 0.
  ASSERT_FALSE(stmt->Query({"abc' OR '1'='1"}));
  ASSERT_TRUE(stmt->Next());
  EXPECT_EQ(stmt->Int(0), 0);
  // A wrong number of arguments is an error, not a silent NULL.
  EXPECT_TRUE(stmt->Query({}));
  EXPECT_FALSE(stmt->Next());
}

TEST_F(SqlTest, ErrorPartWayThroughRowsIsReported) {
  std::unique_ptr<sql::Stmt> stmt;
  // Rows 1 to 3 return k. At k=4 the subtraction gives -9223372036854775808, whose absolute value
  // does not fit in 64 bits, so abs() fails after three good rows.
  ASSERT_FALSE(db_->Prepare(
      "SELECT CASE WHEN k>3 THEN abs(-9223372036854775807 - (k - 3)) ELSE k END FROM t", &stmt));
  ASSERT_FALSE(stmt->Query({}));
  int rows = 0;
  while (stmt->Next()) ++rows;
  EXPECT_EQ(rows, 3);
  ASSERT_TRUE(stmt->err());
  EXPECT_EQ(stmt->err().message(), "integer overflow");
}

TEST_F(SqlTest, StatementsOpenSideBySideAndConnectionsAreReused) {
  {
    // Both statements end with this block, before the idle connections are counted. While outer is
    // part way through its rows, inner needs a second connection; ten rounds still leave two idle,
    // not eleven.
    std::unique_ptr<sql::Stmt> outer, inner;
    ASSERT_FALSE(db_->Prepare("SELECT k FROM t ORDER BY k", &outer));
    ASSERT_FALSE(outer->Query({}));
    int64_t sum = 0;
    while (outer->Next()) {
      ASSERT_FALSE(db_->Prepare("SELECT k*10 FROM t WHERE k=?", &inner));
      ASSERT_FALSE(inner->Query({outer->Int(0)}));
      ASSERT_TRUE(inner->Next());
      sum += inner->Int(0);
    }
    EXPECT_FALSE(outer->err());
    // Ten times the sum of 1 to 10, which is 10 * 55.
    EXPECT_EQ(sum, 550);
  }
  EXPECT_EQ(db_->idle_connections(), 2u);
}

// A connection handed back inside a transaction is rolled back before it is
// reused. One whose rollback fails is closed (the engine then drops the
// transaction), never handed out again still holding the write lock.
TEST_F(SqlTest, ReturnedConnectionIsRolledBackOrClosedWhenTheRollbackFails) {
  // SQLite asks this callback while it compiles a statement. Denying just the ROLLBACK action
  // makes that statement fail and leaves all others working.
  auto refuseRollback = [](void*, int action, const char* what, const char*, const char*, const char*) {
    return action == SQLITE_TRANSACTION && what != nullptr && std::strcmp(what, "ROLLBACK") == 0
               ? SQLITE_DENY
               : SQLITE_OK;
  };
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "rollback refused" : "rollback runs");
    // A pool of its own starts empty, so the idle count below shows just what became of the one
    // leased connection.
    auto pool = std::make_shared<sql::Pool>(Options(path_));
    {
      sql::Lease lease;
      ASSERT_FALSE(pool->Acquire(&lease));
      sql::Conn* conn = lease.get();
      ASSERT_FALSE(conn->ExecText("BEGIN IMMEDIATE; INSERT INTO t VALUES (11, 'x');"));
      if (refused) {
        // The unary plus turns the captureless lambda into the plain function pointer that the C
        // interface takes.
        sqlite3_set_authorizer(conn->handle(), +refuseRollback, nullptr);
        ASSERT_TRUE(conn->ExecText("ROLLBACK"));
        // Shows that the transaction is still open when the lease ends, so the handed-back
        // connection really is the hard case.
        ASSERT_FALSE(conn->autocommit());
      }
    }
    EXPECT_EQ(pool->idle(), refused ? 0u : 1u);

    sql::Lease next;
    ASSERT_FALSE(pool->Acquire(&next));
    EXPECT_TRUE(next.get()->autocommit());
    // Nothing of the abandoned transaction stays, and the file takes a writer.
    ASSERT_FALSE(next.get()->ExecText("BEGIN IMMEDIATE; COMMIT;"));
    std::unique_ptr<sql::Stmt> count;
    // The empty lease leaves the connection with next, which is declared before count and so
    // outlives the statement.
    ASSERT_FALSE(sql::Stmt::Prepare(next.get(), sql::Lease(), "SELECT COUNT(*) FROM t", &count));
    ASSERT_FALSE(count->Query({}));
    ASSERT_TRUE(count->Next());
    EXPECT_EQ(count->Int(0), 10);
  }
}

TEST_F(SqlTest, TransactionCommitsOrRollsBackOnItsOwnConnection) {
  {
    std::unique_ptr<sql::Tx> tx;
    ASSERT_FALSE(db_->Begin(true, &tx));
    std::unique_ptr<sql::Stmt> ins;
    ASSERT_FALSE(tx->Prepare("INSERT INTO t VALUES (?, ?)", &ins));
    sql::ExecResult res;
    ASSERT_FALSE(ins->Exec({11, "x"}, &res));
    EXPECT_EQ(res.rows_affected, 1);
    // This is the rowid SQLite picks after ten rows, not the inserted k: k is no primary key. The
    // two are equal here just because the fixture has ten rows.
    EXPECT_EQ(res.last_insert_id, 11);
    ins.reset();
    // Not committed: dropped with the Tx.
  }
  std::unique_ptr<sql::Stmt> count;
  ASSERT_FALSE(db_->Prepare("SELECT COUNT(*) FROM t", &count));
  ASSERT_FALSE(count->Query({}));
  ASSERT_TRUE(count->Next());
  EXPECT_EQ(count->Int(0), 10);
  EXPECT_FALSE(count->Next());  // rows read to the end release the read lock

  std::unique_ptr<sql::Tx> tx;
  ASSERT_FALSE(db_->Begin(true, &tx));
  {
    std::unique_ptr<sql::Stmt> ins;
    ASSERT_FALSE(tx->Prepare("INSERT INTO t VALUES (12, 'y')", &ins));
    ASSERT_FALSE(ins->Exec({}));
  }
  ASSERT_FALSE(tx->Commit());
  EXPECT_TRUE(tx->Commit());  // a second end is an error
  // Running the statement again starts a new read, which sees the committed row 12: ten rows plus
  // one, as row 11 was dropped with the first transaction.
  ASSERT_FALSE(count->Query({}));
  ASSERT_TRUE(count->Next());
  EXPECT_EQ(count->Int(0), 11);
}

TEST_F(SqlTest, WrongKeyOrPageSizeFailsAtTheFirstStatement) {
  for (int variant = 0; variant < 2; ++variant) {
    sql::ConnOptions o = Options(path_);
    if (variant == 0) o.passphrase = std::string(64, 'A');
    if (variant == 1) o.cipher_page_size = 1024;
    std::unique_ptr<sql::DB> db;
    // Opening succeeds even with wrong settings. The failure shows at Prepare, which must read the
    // schema from the file to resolve t, and a wrong key and a wrong page size give the same
    // message.
    ASSERT_FALSE(sql::DB::Open(o, &db));
    std::unique_ptr<sql::Stmt> stmt;
    Error err = db->Prepare("SELECT * FROM t", &stmt);
    ASSERT_TRUE(err) << variant;
    EXPECT_EQ(err.message(), "file is encrypted or is not a database");
  }
}

TEST(SqlFileTest, MissingFileIsNeverCreated) {
  testutil::TempDir dir;
  std::unique_ptr<sql::DB> db;
  ASSERT_FALSE(sql::DB::Open(Options(dir / "none.db"), &db));
  std::unique_ptr<sql::Stmt> stmt;
  // SELECT 1 touches no table, so the error comes from the missing file and not from an unknown
  // name.
  EXPECT_TRUE(db->Prepare("SELECT 1", &stmt));
  EXPECT_FALSE(testutil::Exists(dir / "none.db"));
  EXPECT_TRUE(sql::ProbeEncryptedFile(dir / "none.db"));
}

TEST(SqlFileTest, ProbeRefusesShortPlainAndNonRegularFiles) {
  testutil::TempDir dir;
  // The plain header is 16 bytes, its last a zero byte, which has to be added apart because a
  // string built from a literal stops at the terminator. The case "almost-plain" differs in that
  // last byte alone and is accepted; "fifteen" is one byte too short to judge.
  std::string plain = std::string("SQLite format 3") + '\0' + std::string(100, 'x');
  struct Case {
    const char* name;
    std::string content;
    bool accepted;
  } cases[] = {
      {"empty", "", false},
      {"fifteen", std::string(15, 'z'), false},
      {"plain", plain, false},
      {"sixteen", std::string(16, 'z'), true},
      {"almost-plain", std::string("SQLite format 3") + 'X', true},
  };
  for (const Case& c : cases) {
    testutil::WriteFile(dir / c.name, c.content);
    EXPECT_EQ(!sql::ProbeEncryptedFile(dir / c.name), c.accepted) << c.name;
  }
  EXPECT_TRUE(sql::ProbeEncryptedFile(dir.path()));
}

TEST(SqlFileTest, KeyFileMustBeOneLineOf64UpperHexDigits) {
  testutil::TempDir dir;
  std::string key;
  // Starts as true so that the check below proves the call cleared it. An absent file is reported
  // through this flag, not as an error.
  bool present = true;
  EXPECT_FALSE(sql::ReadKeyFile(dir / "absent", &key, &present));
  EXPECT_FALSE(present);
  struct Case {
    std::string content;
    bool ok;
  } cases[] = {
      {std::string(kKey), true},
      {std::string(kKey) + "\n", true},
      {std::string(kKey).substr(0, 63), false},
      {std::string(kKey) + "0", false},
      {std::string(63, 'a') + "A", false},
      {std::string(kKey) + "\n\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    testutil::WriteFile(dir / "k", c.content);
    Error err = sql::ReadKeyFile(dir / "k", &key, &present);
    EXPECT_TRUE(present);
    EXPECT_EQ(!err, c.ok) << c.content;
    // The error text must not repeat the start of the file's content, which may be most of a real
    // key. Empty content is left out because an empty string is found in any message.
    if (err && !c.content.empty()) {
      EXPECT_EQ(err.message().find(c.content.substr(0, 20)), std::string::npos);
    }
    if (c.ok) {
      // Holds for the case with a trailing newline too, so the line end is not part of the key.
      EXPECT_EQ(key, kKey);
    }
  }
  EXPECT_TRUE(sql::ReadKeyFile(dir.path(), &key, &present));  // a folder is malformed
}

}  // namespace
