// kalivo-refgen: writes the schema reference of a scheduling database into a reference
// database, without the questions of the check tool's maintenance button. The build uses it to
// deliver the reference for the clean schema of the demo's database versions.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/schema_reference.h"
#include "runtime/app_error.h"
#include "runtime/command_line.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: kalivo-refgen --db DATENBANK --refdb REFERENZDATEI\n"
    "Schreibt die Tabellen-, Feld- und Indexstruktur der Datenbank als Referenz für\n"
    "deren Version (praxis.version) in die Referenzdatenbank; sie wird bei Bedarf angelegt.\n"
    "\n"
    "  --db DATENBANK  die Terminplanungs-Datenbank: eine SQLite-Datei oder eine\n"
    "                  ODBC-Verbindungszeichenfolge (\"Driver=...;...\", \"DSN=...\")\n"
    "  --refdb DATEI   die Referenzdatenbank (Solvik3.refdb)\n"
    "  --help          diese Hilfe (auch -h und /?)\n"
    "\n"
    "Rückgabewerte: 0 erledigt, 1 Fehler der Datenbank, 2 falscher Aufruf.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string dbPath, refPath;
  for (int i = 1; i < argc; ++i) {
    if (runtime::IsHelpWord(argv[i])) {
      std::cout << kUsage;
      return 0;
    } else if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) {
      dbPath = argv[++i];
    } else if (std::strcmp(argv[i], "--refdb") == 0 && i + 1 < argc) {
      refPath = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (dbPath.empty() || refPath.empty()) {
    std::cerr << "kalivo-refgen: --db und --refdb sind erforderlich (--help zeigt die Hilfe).\n";
    return 2;
  }
  try {
    auto cn = std::make_shared<db::Connection>();
    cn->SetCursorLocation(db::CursorLocation::Client);
    // The data layer's rule: a text without "=" is the file database.
    cn->Open(dbPath);
    solvik3::CreateReferenceDbIfMissing(refPath);
    solvik3::clsCreateStructInfo builder(refPath);
    builder.OpenConfigDB();
    builder.OpenKalivoDB(cn);
    std::int32_t version = -1;
    builder.GetKalivoDbBaseData(version);
    if (version < 0) {
      std::cerr << "kalivo-refgen: Die Tabelle praxis enthält keine Version.\n";
      return 1;
    }
    builder.BuildTableInfo();
    builder.BuildIndexInfo();
    std::cout << "Referenz für DB-Version " << version << " in " << refPath << " geschrieben.\n";
  } catch (const runtime::AppError& e) {
    std::cerr << "kalivo-refgen: Fehler " << e.number << ": " << e.description << "\n";
    return 1;
  }
  return 0;
}
