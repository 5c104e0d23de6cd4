#pragma once
// The check contract of Solvik3: every check is an ISolvikTest; a check that can mend its
// findings is also IRepairable; the two marker interfaces restrict where a check is sensible.
// The main window asks for the interfaces with dynamic_cast.

#include <cstdint>
#include <string>

namespace solvik3 {

class clsTestEnvironment;

// Result levels of RunTest.
enum TestResult : std::int32_t {
  trNotImplemented = 0,
  trNotDone = 1,
  trOk = 10,
  trWarning = 50,
  trSevere = 70,
  trError = 100,
};

class ISolvikTest {
 public:
  virtual ~ISolvikTest() = default;
  virtual std::string Name() const = 0;
  virtual std::string Description() const = 0;
  // Called before init: must not need the environment.
  virtual bool UsableForDBVersion(std::int32_t nDBVersion) const = 0;
  // The check keeps `env` for its later calls; the environment outlives every check.
  virtual void init(clsTestEnvironment* env) = 0;
  virtual std::int32_t RunTest() = 0;
};

class IRepairable {
 public:
  virtual ~IRepairable() = default;
  virtual void RunRepair() = 0;
  virtual std::string GetRepairQuestionPrompt() const = 0;
};

class IOnlyForInternalDb {
 public:
  virtual ~IOnlyForInternalDb() = default;
};

// A check of what the file database's engine keeps beside the tables (column properties,
// counter states). It applies where the engine behind the connection keeps that too: SQLite,
// as the file database and behind ODBC alike; a check whose subject a server engine also has
// says so in AppliesToEngine.
class IJetSpecific {
 public:
  virtual ~IJetSpecific() = default;
  // Whether the check applies on the database system `dbmsName` (the connection's
  // db::ConnectionTarget::dbmsName: "SQLite", "PostgreSQL", "Microsoft SQL Server", ...).
  virtual bool AppliesToEngine(const std::string& dbmsName) const;
};

}  // namespace solvik3
