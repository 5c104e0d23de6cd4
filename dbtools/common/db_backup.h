#pragma once
// A consistent copy of an SQLite database file, taken before a repair changes the database.
// The copy goes beside the original, named after it with a time stamp:
//   /data/kalivo.db  ->  /data/kalivo_Sicherung_20240315_103000.db
// (with "_2", "_3", ... added when that name is taken). An existing file is never overwritten.
// The copy is written under the temporary name "<copy>.unvollstaendig" and renamed to its own
// name only when it is complete and verified, so that a copy cut short (a full disk, a killed
// process) never carries the name of a finished backup.

#include <string>

#include "platform/file_system.h"

namespace dbtools {

// Copies `dbFile` with SQLite's online backup (readers and writers of other connections may go
// on; the copy is one consistent state) and verifies the copy with a quick check. `nowSerial`
// is the local time (date serial) for the name. Returns the path of the copy. Throws
// runtime::AppError with a German description when the file cannot be read, the copy cannot be
// written or does not verify; a partial copy is removed then.
std::string BackupSqliteDatabase(const std::string& dbFile, double nowSerial,
                                 platform::FileSystem& files = platform::FileSystem::Default());

// Appended to the name of a copy while it is being written.
inline constexpr const char* kPartialBackupSuffix = ".unvollstaendig";

// The name a copy of `dbFile` gets for the time `nowSerial` and the attempt `n` (1 = no suffix).
std::string BackupFileName(const std::string& dbFile, double nowSerial, int n = 1);

}  // namespace dbtools
