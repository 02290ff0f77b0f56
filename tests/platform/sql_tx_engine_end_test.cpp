// A transaction that the engine has rolled back on its own (RAISE(ROLLBACK)
// here; a full disk or an I/O error in the field) runs nothing more: a later
// statement would otherwise run, and commit, outside it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sql/DB.h"
#include "support/TestUtil.h"

namespace {

TEST(SqlTxEngineEndTest, NoStatementRunsAfterTheEngineEndedTheTransaction) {
  testutil::TempDir dir;
  sql::ConnOptions opts;
  opts.path = dir / "plain.db";
  opts.create = true;  // no passphrase: a plain file keeps the test fast
  {
    std::unique_ptr<sql::Conn> conn;
    ASSERT_FALSE(sql::Conn::Open(opts, &conn));
    ASSERT_FALSE(conn->ExecText(
        "CREATE TABLE t(v INTEGER);"
        "CREATE TRIGGER end_tx BEFORE INSERT ON t WHEN NEW.v = 2 BEGIN SELECT RAISE(ROLLBACK, 'stop'); END;"));
  }
  opts.create = false;
  std::unique_ptr<sql::DB> db;
  ASSERT_FALSE(sql::DB::Open(opts, &db));
  std::unique_ptr<sql::Tx> tx;
  ASSERT_FALSE(db->Begin(true, &tx));
  {
    std::unique_ptr<sql::Stmt> s;
    ASSERT_FALSE(tx->Prepare("INSERT INTO t VALUES (1)", &s));
    ASSERT_FALSE(s->Exec({}));
    ASSERT_FALSE(tx->Prepare("INSERT INTO t VALUES (2)", &s));
    Error err = s->Exec({});
    EXPECT_NE(err.message().find("stop"), std::string::npos) << err.message();
  }
  std::unique_ptr<sql::Stmt> late;
  EXPECT_TRUE(tx->Prepare("INSERT INTO t VALUES (3)", &late));
  EXPECT_EQ(late, nullptr);
  EXPECT_TRUE(tx->Commit());
  tx.reset();

  std::unique_ptr<sql::Stmt> count;
  ASSERT_FALSE(db->Prepare("SELECT COUNT(*) FROM t", &count));
  ASSERT_FALSE(count->Query({}));
  ASSERT_TRUE(count->Next());
  EXPECT_EQ(count->Int(0), 0);
}

}  // namespace
