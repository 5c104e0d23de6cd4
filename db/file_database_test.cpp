// Whole-file operations: a database made from a script, and a copy that holds one committed
// state while another connection is in the middle of a change.

#include "db/file_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/test_files.h"
#include "runtime/app_error.h"

namespace db {
namespace {

using testing::FileDatabaseTest;

class FileDatabaseOps : public FileDatabaseTest {};

TEST_F(FileDatabaseOps, CreatesFromAScriptAndReportsTheEnginesReason) {
  const std::string made = dir_.File("neu.db");
  // The script runs in the engine's own SQL, view included, and the result must then open through
  // an ordinary Connection.
  CreateFileDatabase(made, "CREATE TABLE a (x LONG); CREATE VIEW v AS SELECT x FROM a;");
  auto cn = std::make_shared<Connection>();
  cn->Open(made);
  cn->Execute("INSERT INTO a (x) VALUES (7)");
  EXPECT_EQ(Scalar(*cn, "SELECT x FROM v").ToLong(), 7);

  try {
    // The second statement creates b again, so the script fails partway; the error must be 75 and
    // carry the engine's own reason.
    CreateFileDatabase(dir_.File("kaputt.db"), "CREATE TABLE b (x LONG); CREATE TABLE b (y);");
    FAIL() << "a failing script must raise";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, runtime::kErrPathFileAccess);
    EXPECT_NE(e.description.find("already exists"), std::string::npos) << e.description;
  }
}

TEST_F(FileDatabaseOps, CopyHoldsTheCommittedStateAndRefusesWhatIsNoDatabase) {
  Fixture("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2);");
  auto writer = Open();
  // The open transaction holds a third row that the copy must not contain.
  writer->BeginTrans();
  writer->Execute("INSERT INTO t (n) VALUES (3)");

  const std::string copy = dir_.File("kopie.db");
  // WriteTo expects an empty file the caller has already created at the target.
  std::ofstream(copy).close();  // the caller claims the name
  FileDatabaseCopy(file_).WriteTo(copy);
  // Rolled back only after the copy is written, so the copy was taken while the change was still
  // pending; two rows prove it holds only the committed state.
  writer->RollbackTrans();
  auto cn = std::make_shared<Connection>();
  cn->Open(copy);
  EXPECT_EQ(Count(*cn, "1=1"), 2) << "the open change is not in the copy";

  const std::string text = dir_.File("text.db");
  // A file of plain text must fail when opened or verified, and the copy must throw.
  std::ofstream(text) << "Dies ist keine Datenbank, sondern ein längerer Text ohne jeden Sinn.";
  const std::string target = dir_.File("text-kopie.db");
  std::ofstream(target).close();
  EXPECT_THROW(FileDatabaseCopy(text).WriteTo(target), runtime::AppError);
}

}  // namespace
}  // namespace db
