/*
 * Reads and writes the install records of the system database, opening a fresh OdbcSession for
 * each call through Guarded, which turns an OdbcError into a message box and a fixed result. A
 * write opens a transaction and marks older rows as superseded (Status 2) or deletes them. It then
 * adds the new row as current (Status 1) and commits, with a placeholder row of Version -13 added
 * before the insert and deleted after the commit. Versions are stored as major*100+minor and split
 * again on reading.
 */
#include "instavo/version_tables.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "instavo/odbc_session.h"
#include "runtime/day_number.h"

namespace instavo {

namespace {

constexpr const char* kCaption = "Vondra.dll";
constexpr std::int32_t kPlaceholderVersion = -13;
constexpr std::int32_t kCurrent = 1;
constexpr std::int32_t kSuperseded = 2;

// Copies `text` into a fixed field, cut to the field with its NUL.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text, size_t maxChars = N - 1) {
  // Takes the smallest of the text length, the caller's limit and the room left for the NUL. A
  // 20-character name put into char[16] keeps 15 characters and the terminator.
  size_t n = std::min({text.size(), maxChars, N - 1});
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its end without a NUL still gives at most N
  // characters.
  return std::string(field, strnlen(field, N));
}

std::int32_t StoredVersion(std::int16_t major, std::int16_t minor) {
  // Major 3 and minor 12 are stored as 312, and the readers split that back with /100 and %100.
  // The round trip holds only for minor 0..99.
  return static_cast<std::int16_t>(major * 100 + minor);
}

Timestamp LocalNow(const platform::Clock& clock) {
  double serial = clock.Now();
  double day = std::floor(serial);
  runtime::CivilDate date = runtime::DateFromDayNumber(static_cast<std::int32_t>(day));
  // The fraction of the day becomes rounded seconds, so 0.5 gives 43200, which is 12:00:00. A
  // fraction just under 1 rounds to 86400, which would be hour 24, so it is held at 86399,
  // 23:59:59 of the same day.
  long seconds = std::lround((serial - day) * 86400.0);
  if (seconds >= 86400) seconds = 86399;
  return {date.year,
          date.month,
          date.day,
          static_cast<int>(seconds / 3600),
          static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

// Before a write adds its row, a placeholder row with only Version -13 is put into the table;
// after the commit every placeholder goes again. `table` is one of our constant table names.
void InsertPlaceholder(OdbcSession& db, const std::string& table) {
  db.Execute("INSERT INTO " + table + " (Version) VALUES (?)", {kPlaceholderVersion});
}
void CommitAndDropPlaceholders(OdbcSession& db, const std::string& table) {
  db.Commit();
  db.Execute("DELETE FROM " + table + " WHERE Version = ?", {kPlaceholderVersion});
}

// Copies Benutzer, MaschineName, OSVersion, Revision and Version, read in this order from
// `first` on, into a server or workstation record.
template <typename Record>
void CopyVersionRow(const OdbcRow& row, size_t first, Record& record) {
  CopyField(record.userName, row.Text(first));
  CopyField(record.machineName, row.Text(first + 1));
  CopyField(record.osText, row.Text(first + 2));
  record.revision = static_cast<std::int16_t>(row.Int(first + 3));
  record.minor = static_cast<std::int16_t>(row.Int(first + 4) % 100);
  record.major = static_cast<std::int16_t>(row.Int(first + 4) / 100);
}

}  // namespace

Identity MakeIdentity(const std::string& computerName, const std::string& userName,
                      const platform::KernelVersion& kernel) {
  Identity identity;
  // Only the first 15 characters of the computer name and 99 of the user name are kept. Kernel
  // 10.0 build 19045 gives "10.0, Build: 19045".
  identity.computerName = computerName.substr(0, 15);
  identity.userName = userName.substr(0, 99);
  identity.osText = std::to_string(kernel.major) + "." + std::to_string(kernel.minor) +
                    ", Build: " + std::to_string(kernel.build);
  return identity;
}

// Runs `work` on a new connection; a database error rolls back (the session does so when it
// closes uncommitted), is shown, and gives `onError`.
static int Guarded(const std::string& connect, platform::Dialogs& dialogs, const char* operation,
                   int onError, const std::function<int(OdbcSession&)>& work) {
  try {
    // The session is built inside the try, so an OdbcError thrown while connecting is shown and
    // answered with `onError` like a failed statement.
    OdbcSession session(connect);
    return work(session);
  } catch (const OdbcError& e) {
    dialogs.MsgBox("Fehler '" + std::to_string(e.returnCode) + "' in " + operation + "\n" + e.text +
                       "\n" + e.detail,
                   platform::mbOKOnly, kCaption);
    return onError;
  }
}

int VersionTables::SetServerVersion(ServerRecord& record) {
  // The identity is copied into the caller's record before connecting, so the record shows this
  // machine even when the write then fails.
  CopyField(record.machineName, identity_.computerName);
  CopyField(record.osText, identity_.osText);
  CopyField(record.userName, identity_.userName);
  return Guarded(connect_, dialogs_, "SetDXServerVersion", 0, [&](OdbcSession& db) {
    db.BeginTransaction();
    // No WHERE clause: every row that was current, of any machine, becomes superseded before the
    // new current row is added.
    db.Execute("UPDATE dxServerVersion SET Status = " + std::to_string(kSuperseded));
    InsertPlaceholder(db, "dxServerVersion");
    db.Execute(
        "INSERT INTO dxServerVersion (Benutzer, Datum, MaschineName, OSVersion, Revision, Version,"
        " Status) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {FieldText(record.userName), LocalNow(clock_), FieldText(record.machineName),
         FieldText(record.osText), std::int32_t{record.revision},
         StoredVersion(record.major, record.minor), kCurrent});
    CommitAndDropPlaceholders(db, "dxServerVersion");
    return 1;
  });
}

int VersionTables::GetServerVersion(ServerRecord& record) {
  return Guarded(connect_, dialogs_, "GetServerVersion", 0, [&](OdbcSession& db) {
    auto rows = db.Query(
        "SELECT Benutzer, MaschineName, OSVersion, Revision, Version FROM dxServerVersion"
        " WHERE Status = ?",
        {kCurrent});
    // Without a current row the caller sees a box and gets 0. With several, the first row the
    // query returns wins.
    if (rows.empty()) {
      dialogs_.MsgBox("Kein Versionseintrag in DB gefunden !", platform::mbOKOnly,
                      "GetServerVersion");
      return 0;
    }
    CopyVersionRow(rows.front(), 0, record);
    return 1;
  });
}

int VersionTables::SetViewerVersion(std::int32_t mode, WorkstationRecord& record) {
  CopyField(record.machineName, identity_.computerName);
  CopyField(record.osText, identity_.osText);
  CopyField(record.userName, identity_.userName);
  // The result of Guarded is not used, so the call returns 1 even after a database error was
  // shown.
  Guarded(connect_, dialogs_, "SetViewerVersion", 1, [&](OdbcSession& db) {
    db.BeginTransaction();
    // Mode 3 removes every row of this machine and commits without adding one. Any other mode
    // supersedes the machine's rows and adds a new current row.
    if (mode == 3) {
      db.Execute("DELETE FROM dxViewerVersion WHERE MaschineName = ?", {identity_.computerName});
      db.Commit();
      return 1;
    }
    db.Execute("UPDATE dxViewerVersion SET Status = " + std::to_string(kSuperseded) +
                   " WHERE MaschineName = ?",
               {identity_.computerName});
    InsertPlaceholder(db, "dxViewerVersion");
    db.Execute(
        "INSERT INTO dxViewerVersion (Datum, Status, MaschineName, Version, Revision, Benutzer,"
        " OSVersion) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {LocalNow(clock_), kCurrent, FieldText(record.machineName),
         StoredVersion(record.major, record.minor), std::int32_t{record.revision},
         FieldText(record.userName), FieldText(record.osText)});
    CommitAndDropPlaceholders(db, "dxViewerVersion");
    return 1;
  });
  return 1;
}

int VersionTables::GetViewerVersion(WorkstationRecord& record) {
  // The machine comes from the caller's record, not from the identity, so any workstation can be
  // looked up.
  std::string machine = FieldText(record.machineName);
  return Guarded(connect_, dialogs_, "GetViewerVersion", 0, [&](OdbcSession& db) {
    auto rows = db.Query(
        "SELECT Status, Benutzer, MaschineName, OSVersion, Revision, Version FROM dxViewerVersion"
        " WHERE MaschineName = ?",
        {machine});
    for (const OdbcRow& row : rows) {
      // Status is column 0, so the first current row is copied from column 1 on, and rows with any
      // other status are skipped.
      if (row.Int(0) != kCurrent) continue;
      CopyVersionRow(row, 1, record);
      return 1;
    }
    return 0;
  });
}

int VersionTables::SetOptionVersion(std::int32_t mode, OptionRecord& record) {
  CopyField(record.machineName, identity_.computerName);
  CopyField(record.userName, identity_.userName);
  std::int32_t version = StoredVersion(record.major, record.minor);
  Guarded(connect_, dialogs_, "SetOptionVersion", 1, [&](OdbcSession& db) {
    db.BeginTransaction();
    // Modes 1 and 3 delete this machine's row for the option. Mode 1 then inserts the new row;
    // mode 4 sets the version of all the machine's option rows. Modes 3 and 4 only commit, and
    // other modes commit nothing.
    if (mode == 1 || mode == 3)
      db.Execute("DELETE FROM dxOptionVersion WHERE MaschineName = ? AND dxSysOption = ?",
                 {identity_.computerName, record.option});
    if (mode == 1) {
      InsertPlaceholder(db, "dxOptionVersion");
      db.Execute(
          "INSERT INTO dxOptionVersion (Benutzer, Datum, dxSysOption, MaschineName, OptionName,"
          " Revision, Status, Version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {FieldText(record.userName), LocalNow(clock_), record.option,
           FieldText(record.machineName), FieldText(record.optionName),
           std::int32_t{record.revision}, kCurrent, version});
      CommitAndDropPlaceholders(db, "dxOptionVersion");
      return 1;
    }
    if (mode == 4)  // every option row of the machine, as installers rely on
      db.Execute("UPDATE dxOptionVersion SET Version = ? WHERE MaschineName = ?",
                 {version, identity_.computerName});
    db.Commit();
    return 1;
  });
  return 1;
}

int VersionTables::GetOptionVersion(OptionRecord& record) {
  return Guarded(connect_, dialogs_, "GetOptionVersion", 0, [&](OdbcSession& db) {
    auto rows = db.Query(
        "SELECT Benutzer, MaschineName, OptionName, dxSysOption, Revision, Version"
        " FROM dxOptionVersion WHERE MaschineName = ? AND Status = ? AND dxSysOption = ?",
        {identity_.computerName, kCurrent, record.option});
    if (rows.empty()) return 0;
    const OdbcRow& row = rows.front();
    // The columns differ from the version tables (option name and number instead of OS text), so
    // the row is copied here. The version splits as in CopyVersionRow.
    CopyField(record.userName, row.Text(0));
    CopyField(record.machineName, row.Text(1));
    CopyField(record.optionName, row.Text(2));
    record.option = row.Int(3);
    record.revision = static_cast<std::int16_t>(row.Int(4));
    record.minor = static_cast<std::int16_t>(row.Int(5) % 100);
    record.major = static_cast<std::int16_t>(row.Int(5) / 100);
    return 1;
  });
}

int VersionTables::IstOptionInstalliert(std::int32_t option) {
  return Guarded(connect_, dialogs_, "IstOptionInstalliert", 0, [&](OdbcSession& db) {
    auto rows = db.Query(
        "SELECT dxSysOption FROM dxOptionVersion"
        " WHERE MaschineName = ? AND Status = ? AND dxSysOption = ?",
        {identity_.computerName, kCurrent, option});
    return rows.empty() ? 0 : 1;
  });
}

int VersionTables::GetConfig(const char* property, char* buffer, std::size_t size) {
  // Null arguments or a zero size give 0 without connecting; size 0 would leave no room even for
  // the NUL.
  if (property == nullptr || buffer == nullptr || size == 0) return 0;
  return Guarded(connect_, dialogs_, "GetProperty", 0, [&](OdbcSession& db) {
    auto rows = db.Query("SELECT Wert FROM KSConfig WHERE Property = ?", {std::string(property)});
    // Without a row the buffer is left as it was. Otherwise a value is cut to size - 1 bytes, so
    // size 4 and "abcdef" give "abc".
    if (rows.empty()) return 0;
    std::string value = rows.front().Text(0);
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return 1;
  });
}

int VersionTables::SetConfig(const char* property, const char* value) {
  if (property == nullptr) return 0;
  std::string name(property);
  std::string text(value != nullptr ? value : "");
  return Guarded(connect_, dialogs_, "SetProperty", 0, [&](OdbcSession& db) {
    db.BeginTransaction();
    // The existence check chooses between insert and update, so setting a property again updates
    // its row instead of adding a second one.
    if (db.Query("SELECT Property FROM KSConfig WHERE Property = ?", {name}).empty())
      db.Execute("INSERT INTO KSConfig (Property, Wert) VALUES (?, ?)", {name, text});
    else
      db.Execute("UPDATE KSConfig SET Wert = ? WHERE Property = ?", {text, name});
    db.Commit();
    return 1;
  });
}

}  // namespace instavo
