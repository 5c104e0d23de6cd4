#pragma once
// Shared set-up of the Linkfix tests: a temporary folder with a scheduling database made by the
// database builder, the program's tracing in that folder, recording dialogs for every message
// box, and a registry given as a table of full value paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "db/connection_string.h"
#include "dbtools/common/db_backup.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/tracer.h"
#include "dbtools/linkfix/services.h"
#include "dbtools/linkfix/startup.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"
#include "tools/dbgen/dbgen.h"

namespace linkfix::testing {

namespace fs = std::filesystem;

// 15.03.2024 10:30:00
inline const double kNow = runtime::DayNumberFromDate(2024, 3, 15) + 10.5 / 24.0;
inline constexpr const char* kServer = "HKLM\\Software\\Pelisto\\ServerName";
inline constexpr const char* kPort = "HKLM\\Software\\Pelisto\\ApachePort";

class LinkfixTest : public ::testing::Test {
 public:
  LinkfixTest() {
    env.Set("KALIVO_TRACE", "5");
    errmgr::ResetState();
    tracer = SetupTracing(dir.string(), "Linkfix", std::make_shared<platform::FixedClock>(kNow));
  }
  ~LinkfixTest() override {
    errmgr::ResetHost();
    errmgr::ResetState();
  }

  // A database of `version` (with its praxis row unless `withPraxisRow` is false).
  dbgen::Fixture& MakeDb(std::int32_t version = 40, bool withPraxisRow = true) {
    db = std::make_unique<dbgen::Fixture>((dir / "kalivo.db").string(), version, withPraxisRow);
    return *db;
  }
  // Adds a document link and returns its id.
  std::int32_t AddLink(const runtime::Variant& docurl) {
    db->Insert(
        "treatqm",
        {{"fkleistung", std::int32_t{1}}, {"titel", std::string("Dokument")}, {"docurl", docurl}});
    return db->Scalar("SELECT MAX(id) FROM treatqm").ToLong();
  }
  runtime::Variant Link(std::int32_t id) {
    return db->Scalar("SELECT docurl FROM treatqm WHERE id = " + std::to_string(id));
  }
  // Makes every update of the link `id` fail, as a database that refuses the write would.
  void FailUpdateOf(std::int32_t id) {
    db->Exec("CREATE TRIGGER refuse BEFORE UPDATE ON treatqm WHEN OLD.id = " + std::to_string(id) +
             " BEGIN SELECT RAISE(ABORT, 'Schreibfehler der Testdatenbank'); END");
  }

  LinkfixServices Services() {
    LinkfixServices s;
    s.locateDatabase = [this] {
      return db::ResolveConnection(db ? db->ConnectionString() : (dir / "fehlt.db").string());
    };
    s.readRegistry = [this](const std::string& path) {
      auto it = registry.find(path);
      return it == registry.end() ? std::string() : it->second;
    };
    s.tracer = tracer;
    s.clock = std::make_shared<platform::FixedClock>(kNow);
    s.backupDatabase = [](const std::string& file, double now) {
      return dbtools::BackupSqliteDatabase(file, now);
    };
    s.undoFolder = [this] { return dir.string(); };
    return s;
  }

  std::string Trace() const {
    std::ifstream in(tracer->FilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The message boxes shown so far.
  std::vector<platform::DialogCall> Boxes() const {
    return dialogs->CallsOf(platform::DialogCall::Kind::MsgBox);
  }

  platform::testing::ScopedEnv env;
  platform::testing::TempFolder folder{"linkfix"};  // removed after the database and the tracing
  fs::path dir = folder.Path();
  std::unique_ptr<dbgen::Fixture> db;
  std::map<std::string, std::string> registry;
  std::shared_ptr<platform::FakeDialogs> dialogs = std::make_shared<platform::FakeDialogs>();
  platform::DefaultDialogsScope dialogsScope{*dialogs};
  std::shared_ptr<Tracer> tracer;
};

}  // namespace linkfix::testing
