#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/ado.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/testing/fake_system_info.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"
#include "runtime/dictionary.h"

namespace {

using runtime::AppError;
using runtime::Variant;

constexpr double kNow = 0.58691;  // 14:05:09 as a fraction of the day

std::string Dashes(std::size_t n) { return std::string(n, '-'); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    auto pos = text.find("\r\n", start);
    if (pos == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, pos - start));
    start = pos + 2;
  }
}

std::vector<std::string> CallStackLines(const std::string& report) {
  std::vector<std::string> out;
  for (const auto& l : Lines(report))
    if (l.rfind("  Call Stack: ", 0) == 0) out.push_back(l);
  return out;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// A throwing procedure whose handler reports and passes the error on, as every inner
// procedure of the tools does.
void Inner(const std::string& method, const errmgr::Values& values,
           const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    errmgr::ErrorIn(method, values, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

class ErrMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errmgr::ResetState();
    system_.computerName = "PRAXIS-PC";
    system_.osCode = 601;
    system_.userName = "anna";
    system_.screenResolution = "1920x1080";
    system_.windowsFolder = "/etc";
    system_.tempFolder = "/tmp";
    system_.freeDiskMB = 1234.5;
    system_.installedMemoryMB = 8000.4;
    system_.freeMemoryMB = 2000.6;
    system_.programFolder = folder_.String();
    system_.executableName = "Solvik3";
    system_.systemErrorText = "Datei nicht\r\ngefunden";
    auto& h = errmgr::GetHost();
    h.clock = &clock_;
    h.system = &system_;
    h.registry = &registry_;
    h.files = &platform::FileSystem::Default();
    h.programVersion = "3.0.0";
    h.adoVersion = [] { return std::string("2.8"); };
  }
  void TearDown() override {
    errmgr::ResetHost();
    errmgr::ResetState();
  }

  std::string ReadFile(const std::string& name) const { return folder_.Read(name); }
  // The per-user warning setting of the program; std::nullopt removes it.
  void SetWarningSetting(const std::optional<std::string>& value) {
    const std::string key = std::string(errmgr::kWarningSettingKey) + "\\Solvik3";
    if (value)
      ASSERT_EQ(registry_.WriteString(platform::HKEY_CURRENT_USER, key, "message", *value), 0);
    else
      registry_.DeleteValue(platform::HKEY_CURRENT_USER, key, "message");
  }

  platform::testing::TempFolder folder_{"errmgr-test"};
  platform::FixedClock clock_{runtime::DayNumberFromDate(2024, 3, 15) + kNow};
  platform::testing::FakeSystemInfo system_;
  platform::FileRegistry registry_{platform::RegistryFiles::InFolder(folder_.String())};
  platform::FakeDialogs dialogs_;
  platform::DefaultDialogsScope dialogsScope_{dialogs_};
};

TEST_F(ErrMgrTest, FirstCallWritesTheHeaderAndACallStackLine) {
  try {
    throw AppError(13, "Typen unverträglich", "clsX");
  } catch (...) {
    errmgr::ErrorIn("clsX.Proc(sName,nCount)", {"abc", std::int32_t{5}}, errmgr::errMarkHandled);
  }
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
  EXPECT_EQ(errmgr::Err().number, 13);
  EXPECT_EQ(errmgr::Err().source, "shmErrMgr.ErrorIn");
  EXPECT_FALSE(errmgr::ReportInProgress());
}

TEST_F(ErrMgrTest, LostErrorIsReportedAs8004144E) {
  errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(
      report.find("  Nummer       : -2147216306 (Hex 8004144E)  = vbObjErr + 5198 (Hex 144E) \r\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("  Beschreibung : ErrorIn: Fehlerinformation ging verloren!!\r\n"),
            std::string::npos);
  EXPECT_EQ(errmgr::Err().number, errmgr::kErrLost);
}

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

TEST_F(ErrMgrTest, ErrorPassedOnKeepsNumberSourceAndTexts) {
  try {
    try {
      AppError e(1309, "weg", "clsBinder");
      e.helpFile = "kalivo.hlp";
      e.helpContext = "12";
      e.line = 7;
      throw e;
    } catch (...) {
      errmgr::ErrorIn("clsBinder.GetTest(index)", {std::int16_t{0}},
                      errmgr::errReraise | errmgr::errMarkHandled);
    }
    FAIL() << "ErrorIn with errReraise must throw";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number, 1309);
    EXPECT_EQ(e.description, "weg");
    EXPECT_EQ(e.source, "shmErrMgr.ErrorIn");
    EXPECT_EQ(e.helpFile, "kalivo.hlp");
    EXPECT_EQ(e.helpContext, "12");
    EXPECT_EQ(e.line, 0);  // the caller's line is its own
    EXPECT_TRUE(errmgr::ReportInProgress());
  }
}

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

TEST_F(ErrMgrTest, UserErrorRangeBuildsNoReport) {
  try {
    errmgr::RaiseUserError(101, "Bitte [p1] prüfen", {"die Datenbank"});
  } catch (...) {
    errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::ErrorReport(), "");
  EXPECT_EQ(errmgr::Err().number, runtime::kObjectErrorBase + 4197);
  EXPECT_EQ(errmgr::Err().description, "Bitte die Datenbank prüfen");
  EXPECT_EQ(errmgr::Err().source, "ErrMgr");

  try {
    errmgr::RaiseUserError(100, "unter dem Bereich");
  } catch (...) {
    errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  }
  EXPECT_NE(errmgr::ErrorReport().find("(Hex 80041064)"), std::string::npos);
  EXPECT_TRUE(errmgr::IsUserError(runtime::kObjectErrorBase + 5197));
  EXPECT_FALSE(errmgr::IsUserError(runtime::kObjectErrorBase + 5198));
}

TEST_F(ErrMgrTest, UserMessagesComeFromTheTable) {
  EXPECT_EQ(errmgr::UserMessageText(555), "[Resource missing for Error 555]");
  try {
    errmgr::RaiseUserError(555);
  } catch (const AppError& e) {
    EXPECT_EQ(e.description, "[Resource missing for Error 555]");
    EXPECT_EQ(e.number, runtime::kObjectErrorBase + 4096 + 555);
  }
  EXPECT_NE(errmgr::UserMessageText(101).find("KALIVO_DB"), std::string::npos);
}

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

class ErrMgrDbTest : public ErrMgrTest {
 protected:
  void SetUp() override {
    ErrMgrTest::SetUp();
    std::ofstream(folder_.Path() / "k.db").flush();  // an empty file is an empty database
    cn_ = std::make_shared<db::Connection>();
    cn_->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (folder_.Path() / "k.db").string());
    cn_->Execute("CREATE TABLE t (a INTEGER)");
  }
  std::vector<std::string> AdoBlock() const {
    const auto lines = Lines(errmgr::ErrorReport());
    auto begin = std::find(lines.begin(), lines.end(), "  ADO Info: ");
    auto end = std::find_if(begin, lines.end(),
                            [](const std::string& l) { return l.rfind("  Call Stack", 0) == 0; });
    return {begin, end};
  }
  std::string Last() const { return Lines(errmgr::ErrorReport()).back(); }
  std::shared_ptr<db::Connection> cn_;
};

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

TEST_F(ErrMgrDbTest, ReleasedRecordsetKeepsItsConnectionForTheReport) {
  auto rs = cn_->OpenRecordset("SELECT a FROM t");
  auto seen = rs;
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ReleaseObjects(rs);
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(rs, nullptr);
  EXPECT_EQ(seen->ActiveConnection(), nullptr);  // detached
  const auto block = AdoBlock();
  ASSERT_GE(block.size(), 3u);
  EXPECT_EQ(block[2], "    DbObject:      Nothing (Connection wurde intern gesichert)");
  EXPECT_EQ(Last(), "    Released Objects: [Recordset]");
  // The kept connection is forgotten after one report.
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::ErrorReport().find("ADO Info"), std::string::npos);
}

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

TEST_F(ErrMgrTest, OtherExceptionsBecomeAppErrors) {
  try {
    throw std::runtime_error("kaputt");
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::Err().number, 51);
  EXPECT_EQ(errmgr::Err().description, "kaputt");
}

TEST_F(ErrMgrTest, CleanupBetweenSaveAndRestoreDoesNotReplaceTheError) {
  try {
    throw AppError(91);
  } catch (...) {
    errmgr::SaveError();
    try {
      throw AppError(5, "Fehler beim Aufräumen");
    } catch (const AppError&) {
      errmgr::CaptureCurrentException();  // the cleanup's error becomes Err() for a moment
    }
    errmgr::RestoreError();
    EXPECT_EQ(errmgr::Err().number, 91);
    errmgr::ErrorIn("frmMain.cmdRunTest_Click", {}, errmgr::errMarkHandled);
  }
  EXPECT_NE(errmgr::ErrorReport().find("  Nummer       : 91 "), std::string::npos);
}

TEST_F(ErrMgrTest, SaveRestoreAndClear) {
  errmgr::SaveError();  // no error: nothing kept
  errmgr::RestoreError();
  EXPECT_EQ(errmgr::Err().number, 0);

  AppError e(57, "E/A", "src");
  e.helpFile = "h";
  e.line = 3;
  errmgr::Err() = e;
  errmgr::SaveError();
  errmgr::Err() = AppError(6);
  errmgr::SaveError();  // a copy is held: not replaced
  errmgr::RestoreError();
  EXPECT_EQ(errmgr::Err().number, 57);
  EXPECT_EQ(errmgr::Err().helpFile, "h");
  EXPECT_EQ(errmgr::Err().helpContext, "");
  errmgr::ClearError();
  errmgr::Err() = AppError(6);
  errmgr::RestoreError();  // nothing held any more
  EXPECT_EQ(errmgr::Err().number, 6);
}

TEST_F(ErrMgrTest, ReportStaysInProgressWhileTheErrorIsPassedOn) {
  EXPECT_THROW(Inner("m.Inner", {}, [] { errmgr::RaiseUserError(200, "Benutzerfehler"); }),
               AppError);
  EXPECT_FALSE(errmgr::ReportInProgress());  // a user error gets no report
  EXPECT_EQ(errmgr::ErrorReport(), "");
  EXPECT_THROW(Inner("m.Inner", {}, [] { throw AppError(5); }), AppError);
  EXPECT_TRUE(errmgr::ReportInProgress());
  EXPECT_NE(errmgr::ErrorReport().find("Call Stack: m.Inner"), std::string::npos);
}

class Messages : public errmgr::IMessageProvider {
 public:
  std::string GetMessage(const std::string& key) override {
    return key == "#db" ? "Datenbank %1||fehlt" : key;
  }
};

TEST_F(ErrMgrTest, CheckCollectsOrRaises) {
  errmgr::Check(true, 5, "nie");
  errmgr::Check(false, 0, "erste %1 %2 %12 %3%", {"A", std::int32_t{2}});
  errmgr::Check(false, 0, "#db", {"kalivo"});
  EXPECT_EQ(errmgr::Messages(), "erste A 2 %12 %3%\r\n#db");
  errmgr::MessageProvider(std::make_shared<Messages>());
  errmgr::Messages("");
  errmgr::Check(false, 0, "#db", {"kalivo"});
  EXPECT_EQ(errmgr::Messages(), "Datenbank kalivo\r\nfehlt");
  try {
    errmgr::Check(false, 1234, "Wert %1 fehlt", {Variant::Null()}, "hilfe.chm", "77");
    FAIL() << "Check with a number must raise";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number, 1234);
    EXPECT_EQ(e.description, "Wert  fehlt");
    EXPECT_EQ(e.source, "shmErrMgr.Check");
    EXPECT_EQ(e.helpFile, "hilfe.chm");
    EXPECT_EQ(e.helpContext, "77");
  }
}

TEST_F(ErrMgrTest, ReleasedObjectsAreReportedOnce) {
  auto a = std::make_shared<runtime::Dictionary>();
  std::shared_ptr<runtime::Dictionary> none;
  auto b = std::make_shared<runtime::Dictionary>();
  errmgr::Err() = AppError(11);
  errmgr::ReleaseObjects(a, none, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(errmgr::Err().number, 11);
  errmgr::ClearCurrentError();
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_NE(errmgr::ErrorReport().find("    Released Objects: [Dictionary], [Dictionary]\r\n"),
            std::string::npos);
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::ErrorReport().find("Released Objects"), std::string::npos);
}

TEST_F(ErrMgrTest, CloseFilesClosesWhatIsOpen) {
  std::FILE* f = std::fopen((folder_.Path() / "a.txt").c_str(), "w");
  std::FILE* never = nullptr;
  std::ofstream s(folder_.Path() / "b.txt");
  ASSERT_NE(f, nullptr);
  errmgr::CloseFiles(f, never, s);
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(s.is_open());
}

TEST_F(ErrMgrTest, WarningsLoggedAndShownWithoutSetting) {
  errmgr::Assert(true, "nie");
  errmgr::Assert(false, "False in 'clsTestStructure.oStruc_Warning'");
  EXPECT_EQ(ReadFile("Solvik3.log"),
            "15.03.2024 14:05:09 Eine interne Zusicherung wurde verletzt: \r\nFalse in "
            "'clsTestStructure.oStruc_Warning'\r\n");
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbExclamation);
  EXPECT_EQ(
      dialogs_.calls()[0].text,
      "Eine interne Zusicherung wurde verletzt: \r\nFalse in 'clsTestStructure.oStruc_Warning'"
      "\r\n\r\nBitte melden Sie diese Warnung Ihrer Hotline, Sie helfen uns dabei, "
      "Produktfehler schneller zu beheben. Diese Warnhinweise können Sie jederzeit "
      "unterdrücken, indem Sie in der Registry den Schlüsselwert 'HKCU\\Software\\VB and VBA "
      "Program Settings\\BugAssert\\Solvik3\\message' = '0' eintragen.");
}

TEST_F(ErrMgrTest, WarningSettingZeroOnlyLogs) {
  SetWarningSetting("0");
  errmgr::WriteWarning("eins");
  SetWarningSetting("1");  // read once per run
  errmgr::WriteWarning("zwei");
  EXPECT_EQ(ReadFile("Solvik3.log"), "15.03.2024 14:05:09 eins\r\n15.03.2024 14:05:09 zwei\r\n");
  EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(ErrMgrTest, WarningSettingFromThePerUserRegistry) {
  struct Case {
    std::optional<std::string> value;
    bool shown;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"0", false}, {"1", true}, {"-1", true}, {"nein", false}};
  for (const auto& c : cases) {
    errmgr::ResetState();
    dialogs_.Clear();
    SetWarningSetting(c.value);
    errmgr::WriteWarning("w");
    EXPECT_EQ(dialogs_.calls().size(), c.shown ? 1u : 0u) << c.value.value_or("(missing)");
  }
  EXPECT_EQ(Count(ReadFile("Solvik3.log"), " w\r\n"), 5u);
}

TEST_F(ErrMgrTest, DisableWarningLog) {
  errmgr::DisableWarningLog();
  errmgr::WriteWarning("eins");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Solvik3.log"));
  EXPECT_TRUE(dialogs_.calls().empty());

  errmgr::ResetState();  // called after the first warning: showing goes on
  errmgr::WriteWarning("zwei");
  errmgr::DisableWarningLog();
  errmgr::WriteWarning("drei");
  EXPECT_EQ(ReadFile("Solvik3.log"), "15.03.2024 14:05:09 zwei\r\n");
  EXPECT_EQ(dialogs_.calls().size(), 2u);
}

TEST_F(ErrMgrTest, StopOnErrorIsOffInTheDeliveredTools) {
  static_assert(!errmgr::kStopOnErrorEnabled);
  try {
    throw AppError(5);
  } catch (...) {
    EXPECT_FALSE(errmgr::StopOnError());
  }
  EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(ErrMgrTest, StopOnErrorPromptWhenSwitchedOn) {
  dialogs_.QueueMsgBox(platform::mrYes);
  dialogs_.QueueMsgBox(platform::mrCancel);
  try {
    throw AppError(5, "kaputt");
  } catch (...) {
    EXPECT_TRUE(errmgr::detail::StopOnErrorWith(true));
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));  // Cancel: no further stops
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));
    EXPECT_EQ(errmgr::Err().helpFile, "NoStop");
  }
  ASSERT_EQ(dialogs_.calls().size(), 2u);
  EXPECT_EQ(dialogs_.calls()[0].caption, "Stopped on Error");
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbYesNoCancel | platform::mbCritical);
  EXPECT_EQ(dialogs_.calls()[0].text,
            "Error: kaputt\r\nWeiter im Einzelschrittmodus ?\r\nJA=Nochmal versuchen, NEIN=zum "
            "Aufrufer eine Ebene höher, ABBRECHEN=keine weiteren Stops");

  try {
    errmgr::RaiseUserError(300, "Benutzer");
  } catch (...) {
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));
  }
  EXPECT_EQ(dialogs_.calls().size(), 2u);
}

}  // namespace
