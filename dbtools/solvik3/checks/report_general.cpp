/*
 * Writes a short text report on the database: the version from praxis, the practitioners, the
 * counts of appointments, shift entries and other entries, and the counts of single and combined
 * service definitions. Every line goes through env_->Log, and Label pads each label to a fixed
 * column. A missing praxis row sets the level to trSevere, but the rest of the report is still
 * written. Any error is handed to PassOn.
 */
#include "dbtools/solvik3/checks/report_general.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::NzText;
using StringTools::NzValue;
using StringTools::PadRight;

namespace {
// Labels are padded to 30 characters so that all values line up in one column; for example, "Echte
// Termine:" is followed by spaces up to column 30 and then 4.
constexpr std::size_t kLabelWidth = 30;

std::string Label(const std::string& label, const Variant& value) {
  return PadRight(label, kLabelWidth) + value.ToString();
}
}  // namespace

std::string clsTestReportGeneral::Name() const { return "Allgemeiner Kurzreport"; }

std::string clsTestReportGeneral::Description() const {
  return "Erzeugt einen generellen Mini-Report über die Datenbank";
}

bool clsTestReportGeneral::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestReportGeneral::RunTest() {
  std::int32_t result = trOk;
  try {
    auto rs = env_->cn->OpenRecordset("SELECT * FROM praxis");
    if (rs->IsEOF()) {
      env_->Log("Praxistabelle existiert nicht!");
      result = trSevere;
    } else {
      env_->Log(Label("Praxis.Version", NzValue((*rs)["Version"], "NULL")));
    }
    // The remaining queries run on the recordset's own connection.
    auto cn = rs->ActiveConnection();

    env_->Log("");
    env_->Log("Behandler:");
    env_->Log("----------");
    auto rsPerson = cn->OpenRecordset("SELECT * FROM person WHERE typ=0 ORDER BY id");
    // i counts the listed practitioners from 0 and is shown in parentheses after the id; ids 0 and
    // 1 give "#0   (0)" and "#1   (1)", with each part padded to 5.
    std::int32_t i = 0;
    for (const db::Recordset& person : Rows(rsPerson)) {
      env_->Log(PadRight("#" + NzText(person["id"]), 5) +
                PadRight("(" + std::to_string(i++) + ")", 5) + NzText(person["Name"]));
    }

    // Reads the single value of a statement's column zahl, for counts and maxima alike.
    auto count = [&cn](const std::string& sql) -> Variant {
      auto r = cn->OpenRecordset(sql);
      return r->Fields("zahl").Value();
    };
    // Today as a day number, compared directly with datum in the statements.
    const std::string today = std::to_string(static_cast<std::int64_t>(env_->clock().Today()));
    // The counts that read every appointment come from one pass over the table. COUNT of a
    // CASE without ELSE counts exactly the rows of the WHERE form: a condition that is false or
    // Null counts neither way, and a Null number is not counted. A server takes the future
    // appointments and the last shift into the same pass; the file database finds those few
    // rows faster through the day index.
    const bool onePass = server::IsPostgres(*cn);
    // The counts split on leistungsnr: below 90000 are real appointments, exactly 90000 are shift
    // entries, above 90000 are other entries, and past means a real appointment before today.
    std::string sql =
        "SELECT COUNT(CASE WHEN leistungsnr<90000 THEN nr END) AS echt, "
        "COUNT(CASE WHEN leistungsnr=90000 THEN nr END) AS schicht, "
        "COUNT(CASE WHEN leistungsnr>90000 THEN nr END) AS andere, "
        "COUNT(CASE WHEN leistungsnr<90000 AND datum<" +
        today + " THEN nr END) AS vergangen";
    if (onePass)
      sql +=
          ", COUNT(CASE WHEN leistungsnr<90000 AND datum>=" + today +
          " THEN nr END) AS zukuenftig, MAX(CASE WHEN leistungsnr=90000 THEN datum END) AS letzte";
    auto r = cn->OpenRecordset(sql + " FROM termine");
    const Variant real = r->Fields("echt").Value();
    const Variant shifts = r->Fields("schicht").Value();
    const Variant other = r->Fields("andere").Value();
    const Variant past = r->Fields("vergangen").Value();
    const Variant future =
        onePass
            ? r->Fields("zukuenftig").Value()
            : count("SELECT COUNT(nr) AS zahl FROM termine WHERE leistungsnr<90000 AND datum>=" +
                    today);
    // Without any shift, MAX gives Null, which becomes -1; the last-shift line is written only
    // when shifts is above zero, so -1 is never shown.
    const Variant lastShift =
        NzValue(onePass ? r->Fields("letzte").Value()
                        : count("SELECT MAX(datum) AS zahl FROM termine WHERE leistungsnr=90000"),
                -1);

    env_->Log("");
    env_->Log("Termine und Schichten:");
    env_->Log("----------------------");
    env_->Log(Label("Echte Termine:", real));
    env_->Log(Label("  (davon vergangene):", past));
    env_->Log(Label("  (davon zukünftige):", future));
    env_->Log(Label("Schichteinträge", shifts));
    if (shifts.ToLongLong() > 0)
      env_->Log(Label("  Letzte Schicht am:", Variant::Date(lastShift.ToDouble())));
    env_->Log(Label("Andere Termineinträge:", other));

    // Service definitions of typ 0 count as single services and those of typ 1 as combined ones.
    const Variant single = count("SELECT COUNT(leistungsnr) AS zahl FROM leistung WHERE typ=0");
    const Variant combined = count("SELECT COUNT(leistungsnr) AS zahl FROM leistung WHERE typ=1");
    env_->Log("");
    env_->Log("Leistungsdefinitionen:");
    env_->Log("----------------------");
    env_->Log(Label("Einzelleistungen:", single));
    env_->Log(Label("Sammelleistungen:", combined));
  } catch (...) {
    PassOn("clsTestReportGeneral.TheTest", {}, env_->cn);
  }
  return result;
}

}  // namespace solvik3
