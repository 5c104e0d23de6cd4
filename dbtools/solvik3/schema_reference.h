#pragma once
// The schema reference: clsCreateStructInfo writes the description of a correct scheduling
// database into the reference database (one description per database version) and compares a
// database with it, reporting every difference through its Warning callback; clsAdoComp names
// ADO data types and decides which type differences are tolerable.
//
// The reference database is an SQLite file opened through the file-database provider. It lies
// beside the program and is named after the executable with the extension ".refdb"
// (Solvik3.refdb); in a privileged context (see PrivilegeCheck) the subfolder "compiled/" of the
// program folder is used instead. An explicit path (option --refdb) replaces both.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "db/ado.h"
#include "platform/file_system.h"

namespace solvik3 {

class clsAdoComp {
 public:
  clsAdoComp();
  std::string AdoName(std::int32_t lAdoType) const;
  // WarnType 0 (compatible), 5 (wider but compatible) or 6 (incompatible); for 5 and 6 also
  // the names of the found and the expected type.
  void CheckTypeComp(std::int32_t lTypeExp, std::int32_t lType, std::int32_t& WarnType,
                     std::string& sNameFound, std::string& sNameExp) const;

 private:
  std::map<std::string, std::string> names_;  // "#<type>" -> name
};

// Reference database place: the explicit path when not empty, else beside the program (or in
// "compiled/" when the context is privileged).
std::string ReferenceDbPath(const std::string& explicitPath);

// Creates an empty reference database (tables tabellen, felder, indexe and the view
// TabellenFelder) when the file does not exist yet. Throws runtime::AppError on failure.
void CreateReferenceDbIfMissing(const std::string& path,
                                platform::FileSystem& files = platform::FileSystem::Default());

class clsCreateStructInfo {
 public:
  using WarningHandler = std::function<void(std::int32_t WarnType, const std::string& sTable,
                                            const std::string& sParam1, const std::string& sParam2,
                                            const std::string& sParam3)>;

  // `referenceDbPath` as for ReferenceDbPath (empty = the default place).
  explicit clsCreateStructInfo(std::string referenceDbPath = {});
  ~clsCreateStructInfo();

  void StopIt() { stop_ = true; }
  void OpenKalivoDB(std::shared_ptr<db::Connection> cnKalivo);
  void OpenConfigDB();
  void GetKalivoDbBaseData(std::int32_t& lVersion);
  void CheckTables();
  bool ExistDBVersion(std::int32_t nDBVers);
  bool TableDefined(const std::string& sTable);
  void BuildTableInfo();
  void CheckIndexInfo(const std::string& sTable);
  void CheckIndexInfoRev(const std::string& sTable);
  void BuildIndexInfo();

  bool blSkipIndexCheck = false;
  WarningHandler Warning;          // the Warning event; no handler = warnings are dropped
  std::function<void()> DoEvents;  // lets window messages through; may be empty

  std::int32_t Version() const { return version_; }
  const std::string& ConfigPath() const { return configPath_; }

 private:
  void CreateColInfo(const std::string& sTableName, std::int32_t nFkTable, std::int32_t nDbVersion);
  void CheckColInfo(const std::string& sTable);
  void CheckColInfoRev(const std::string& sTable);
  void Raise(std::int32_t type, const std::string& table, const std::string& p1 = {},
             const std::string& p2 = {}, const std::string& p3 = {});
  void Pump() {
    if (DoEvents) DoEvents();
  }

  std::string configPath_;
  std::shared_ptr<db::Connection> cnConfig_;
  std::shared_ptr<db::Connection> cnKalivo_;
  std::int32_t version_ = 0;
  bool stop_ = false;
  clsAdoComp adoComp_;
};

}  // namespace solvik3
