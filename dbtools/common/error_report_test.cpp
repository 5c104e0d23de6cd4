// The text of the error report: header, call-stack lines and their values, the system-error line,
// the ADO block and the outcome of the connection flags.

#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include "dbtools/common/errmgr_test_fixture.h"

namespace {

using namespace errmgr::testing;

// The first ErrorIn with errMarkHandled both starts and completes the report, so one handler gives
// the full header and one call-stack line. Parameter names are taken from the parentheses of the
// method text and paired in order with the values; strings are quoted.
TEST_F(ErrMgrTest, FirstCallWritesTheHeaderAndACallStackLine) {
  try {
    throw AppError(13, "Typen unverträglich", "clsX");
  } catch (...) {
    errmgr::ErrorIn("clsX.Proc(sName,nCount)", {"abc", std::int32_t{5}}, errmgr::errMarkHandled);
  }
  // Each call-stack line is padded with dashes to 65 characters. "  Call Stack: " is 14 characters
  // and "clsX.Proc(sName='abc', nCount=5) " is 33, so 18 dashes follow. The number line gives 13
  // minus vbObjErr (-2147221504), which is 2147221517, hex 7FFC000D.
  const std::string expected =
      "\r\n"
      "  Datum/Zeit   : 15.03.2024 um 14:05:09 Uhr \r\n"
      "  Anwendung    : Solvik3 v3.0.0 \r\n"
      "  ADO-Version  : 2.8 \r\n"
      "  Computer     : PRAXIS-PC [OS# 601]\r\n"
      "  Angemeldet   : anna \r\n"
      "  WinDir       : /etc \r\n"
      "  TempDir      : /tmp \r\n"
      "  Auflösung    : 1920x1080 \r\n"
      "  RAM          : 8000 MB RAM, 2001 MB RAM free \r\n"
      "  Free on disk : 1234 MB \r\n"
      "  Methode      : clsX.Proc \r\n"
      "  Nummer       : 13 (Hex D)  = vbObjErr + 2147221517 (Hex 7FFC000D) \r\n"
      "  Quelle       : clsX \r\n"
      "  Beschreibung : Typen unverträglich\r\n"
      "  Call Stack: clsX.Proc(sName='abc', nCount=5) " +
      Dashes(18) + "\r\n";
  EXPECT_EQ(errmgr::ErrorReport(), expected);
  // After the report, Err() keeps the number, but its source is ErrorIn's own name, and no report
  // is left in progress.
  EXPECT_EQ(errmgr::Err().number, 13);
  EXPECT_EQ(errmgr::Err().source, "shmErrMgr.ErrorIn");
  EXPECT_FALSE(errmgr::ReportInProgress());
}

// Three nested Inner levels and the outer handler all feed one report. The header appears once,
// Methode names the innermost procedure, and a description is filled in for number 9 although
// AppError(9) is given none.
TEST_F(ErrMgrTest, NestedHandlersGiveOneHeaderAndCallStackInnermostFirst) {
  try {
    Inner("modA.Outer(n)", {std::int32_t{1}}, [] {
      Inner("modA.Middle()", {},
            [] { Inner("modA.Deepest(s)", {"x"}, [] { throw AppError(9); }); });
    });
  } catch (...) {
    errmgr::ErrorIn("frmMain.cmdRunTest_Click", {}, errmgr::errMarkHandled);
  }
  const std::string report = errmgr::ErrorReport();
  EXPECT_EQ(Count(report, "Datum/Zeit"), 1u);
  EXPECT_NE(report.find("  Methode      : modA.Deepest \r\n"), std::string::npos);
  EXPECT_NE(report.find("  Beschreibung : Index außerhalb des gültigen Bereichs\r\n"),
            std::string::npos);
  // The lines run from the throw outward. For example, "modA.Deepest(s='x') " is 20 characters,
  // and 14 + 20 + 31 dashes = 65.
  const std::vector<std::string> expected = {
      "  Call Stack: modA.Deepest(s='x') " + Dashes(31),
      "  Call Stack: modA.Middle() " + Dashes(37),
      "  Call Stack: modA.Outer(n=1) " + Dashes(35),
      "  Call Stack: frmMain.cmdRunTest_Click() " + Dashes(24),
  };
  EXPECT_EQ(CallStackLines(report), expected);
  EXPECT_EQ(errmgr::Err().number, 9);
  EXPECT_FALSE(errmgr::ReportInProgress());
}

// Only the procedure whose error carries a line (e.line = 120) shows " in Zeile 120". errReraise
// rethrows, so modMain.main adds its line to the same report. The first line is 14 + 35 + 16
// dashes = 65.
TEST_F(ErrMgrTest, LineNumberOnlyWhereTheProcedureSetsIt) {
  try {
    try {
      throw AppError(5);
    } catch (AppError& e) {
      e.line = 120;
      errmgr::ErrorIn("clsKalivoDb.OpenDB", {}, errmgr::errReraise | errmgr::errMarkHandled);
    }
  } catch (...) {
    errmgr::ErrorIn("modMain.main", {}, errmgr::errMarkHandled);
  }
  const std::vector<std::string> expected = {
      "  Call Stack: clsKalivoDb.OpenDB()  in Zeile 120 " + Dashes(16),
      "  Call Stack: modMain.main() " + Dashes(36),
  };
  EXPECT_EQ(CallStackLines(errmgr::ErrorReport()), expected);
}

// The line is already over 65 characters, so it gets no dashes, and its values are not shortened.
TEST_F(ErrMgrTest, LongCallStackLineIsNeitherCutNorPadded) {
  const std::string method =
      "clsCreateStructInfo.CheckColInfoForAVeryLongProcedureName(sTableName,sColumnName)";
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn(method, {"termine", "patientname"}, errmgr::errMarkHandled);
  }
  const std::vector<std::string> expected = {
      "  Call Stack: clsCreateStructInfo.CheckColInfoForAVeryLongProcedureName("
      "sTableName='termine', sColumnName='patientname') "};
  EXPECT_EQ(CallStackLines(errmgr::ErrorReport()), expected);
}

// Seven values meet six names, so the last value is printed without a name. Empty, Null and
// objects appear in braces (an object by its type), a Boolean as Wahr, and a date as quoted
// dd.mm.yyyy text.
TEST_F(ErrMgrTest, ValueTextsOfEveryKind) {
  auto dict = std::make_shared<runtime::Dictionary>();
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn(
        "m.P(a,b,c,d,e,f)",
        {Variant(), Variant::Null(), true, Variant::Date(runtime::DayNumberFromDate(2024, 1, 2)),
         Variant(std::shared_ptr<runtime::Object>(dict)), 2.5, "overflow"},
        errmgr::errMarkHandled);
  }
  EXPECT_EQ(CallStackLines(errmgr::ErrorReport()).at(0),
            "  Call Stack: m.P(a={Empty}, b={Null}, c=Wahr, d='02.01.2024', e={Dictionary}, f=2.5, "
            "'overflow') ");
}

// A value stays inline while its quoted text is at most 40 characters. At 41 characters, or when
// it holds a line break, it shows as {Text} and its text moves to a "Value Of" block indented six
// spaces, one report line per text line.
TEST_F(ErrMgrTest, ValuesOver40CharactersMoveToValueOfBlocks) {
  const std::string fits(38, 'a');     // value text with apostrophes: 40 characters
  const std::string tooLong(39, 'b');  // 41 characters
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P(sFits,sLong,sLines)", {fits, tooLong, "eins\r\nzwei"},
                    errmgr::errMarkHandled);
  }
  const auto lines = Lines(errmgr::ErrorReport());
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("  Call Stack: ", 0) == 0; });
  ASSERT_NE(it, lines.end());
  const std::vector<std::string> tail(it, lines.end());
  const std::vector<std::string> expected = {
      "  Call Stack: m.P(sFits='" + fits + "', sLong={Text}, sLines={Text}) ",
      "    Value Of sLong:",
      "      '" + tooLong + "'",
      "    Value Of sLines:",
      "      'eins",
      "      zwei'",
  };
  EXPECT_EQ(tail, expected);
}

// Text that is XML is laid out two spaces deeper per nesting level. Element text stays on the
// opening tag's line, and the closing tag gets its own line.
TEST_F(ErrMgrTest, XmlValuesAreLaidOutByNesting) {
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P(xmlDoc)", {"<a><b x=\"1\"/><c>t</c></a>"}, errmgr::errMarkHandled);
  }
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(report.find("    Value Of xmlDoc:\r\n"
                        "      <a>\r\n"
                        "        <b x=\"1\"/>\r\n"
                        "        <c>t\r\n"
                        "        </c>\r\n"
                        "      </a>\r\n"),
            std::string::npos)
      << report;
}

// Description and source are copied into the report as they are; percent-delimited placeholders in
// them are not replaced.
TEST_F(ErrMgrTest, PercentSignsInValuesAreNotExpanded) {
  try {
    throw AppError(5, "100%Descr% und %nl% und %Time%", "q%Source%");
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(report.find("  Quelle       : q%Source% \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Beschreibung : 100%Descr% und %nl% und %Time%\r\n"), std::string::npos)
      << report;
}

// ResetState between rounds makes each report start fresh. lastDllError produces the API Error
// line for 2, while 0 and 203 leave out any "API Error" text.
TEST_F(ErrMgrTest, SystemErrorLineUnlessCodeIs0Or203) {
  for (std::int32_t code : {2, 203, 0}) {
    errmgr::ResetState();
    try {
      AppError e(53);
      e.lastDllError = code;
      throw e;
    } catch (...) {
      errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
    }
    const bool shown =
        errmgr::ErrorReport().find("  API Error: (2) Datei nichtgefunden\r\n") != std::string::npos;
    EXPECT_EQ(shown, code == 2) << code;
    EXPECT_EQ(errmgr::ErrorReport().find("API Error") != std::string::npos, code == 2) << code;
  }
}

// With a null db object, errRollback still adds an attempt line that quotes the failure. The
// comma-separated environment names are paired with the values. errCloseConnection adds no line
// here, since the rollback line is the last one.
TEST_F(ErrMgrTest, EnvironmentAndRollbackWithoutConnection) {
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P(n)", {std::int32_t{1}},
                    errmgr::errMarkHandled | errmgr::errRollback | errmgr::errCloseConnection,
                    nullptr, "nRow, sUser", {std::int32_t{3}, "anna"});
  }
  const auto lines = Lines(errmgr::ErrorReport());
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  const std::vector<std::string> expected = {
      "  Call Stack: m.P(n=1) " + Dashes(42),
      "    Env: nRow=3, sUser='anna'",
      "    Connection: Versuche RollbackTransaction  (fehlgeschlagen: 'Objektvariable oder "
      "With-Blockvariable nicht festgelegt')",
  };
  EXPECT_EQ(tail, expected);
}

// Passing the fixture's connection adds the ADO block: version, object kind, connection string,
// state, then the connection's errors; the failing SELECT leaves at least one. Without BeginTrans,
// the rollback attempt is reported as failed.
TEST_F(ErrMgrDbTest, AdoBlockWithTheConnectionsErrors) {
  try {
    cn_->OpenRecordset("SELECT nix FROM fehlt");
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled | errmgr::errRollback, cn_);
  }
  const auto block = AdoBlock();
  ASSERT_GE(block.size(), 6u) << errmgr::ErrorReport();
  EXPECT_EQ(block[1], "    ADO Version:   2.8");
  EXPECT_EQ(block[2], "    DbObject:      Connection");
  EXPECT_EQ(block[3], "    Conn. String: '" + cn_->ConnectionString() + "'");
  EXPECT_EQ(block[4], "    Conn. State:   adStateOpen");
  EXPECT_EQ(block[5].rfind("    Error:         ", 0), 0u);
  EXPECT_EQ(Last().rfind("    Connection: Versuche RollbackTransaction  (fehlgeschlagen: '", 0), 0u)
      << Last();
}

// With a transaction open, rollback and then close both report success, in that order. The
// connection ends closed, and Err() still holds 5.
TEST_F(ErrMgrDbTest, RollbackAndCloseSucceed) {
  cn_->BeginTrans();
  cn_->Execute("INSERT INTO t VALUES (1)");
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {},
                    errmgr::errMarkHandled | errmgr::errRollback | errmgr::errCloseConnection, cn_);
  }
  const auto lines = Lines(errmgr::ErrorReport());
  EXPECT_EQ(lines[lines.size() - 2], "    Connection: Versuche RollbackTransaction  (erfolgreich)");
  EXPECT_EQ(lines[lines.size() - 1], "    Connection: Versuche zu schließen  (erfolgreich)");
  EXPECT_EQ(cn_->State(), db::adStateClosed);
  EXPECT_EQ(errmgr::Err().number, 5);
}

// A recordset is named as the db object, yet the state line shows the state of its connection.
TEST_F(ErrMgrDbTest, RecordsetLeadsToItsConnection) {
  auto rs = cn_->OpenRecordset("SELECT a FROM t");
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled, rs);
  }
  const auto block = AdoBlock();
  ASSERT_GE(block.size(), 5u);
  EXPECT_EQ(block[2], "    DbObject:      Recordset");
  EXPECT_EQ(block[4], "    Conn. State:   adStateOpen");
}

// Report values that throw or are out of range print "?", and the report still completes. A
// failing computer name leaves the field empty rather than showing "?".
TEST_F(ErrMgrTest, FailingReportValuesLeaveQuestionMarksOrNothing) {
  auto& h = errmgr::GetHost();
  h.adoVersion = []() -> std::string { throw AppError(429, "kein Objekt"); };
  system_.throws["ComputerName"] = true;
  system_.throws["OsCode"] = true;
  system_.installedMemoryMB = -1.0;
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(report.find("  ADO-Version  : ? \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Computer     :  [OS# ?]\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  RAM          : ? MB RAM, 2001 MB RAM free \r\n"), std::string::npos);
  EXPECT_EQ(errmgr::Err().number, 5);
}

}  // namespace
