#pragma once
// Operations on a file database as a whole, outside any connection: creating one from a script
// and taking a consistent copy. Failures are runtime::AppError 75 (path/file access error)
// whose description is the engine's reason alone, so that the caller can say what failed.

#include <memory>
#include <string>

namespace db {

// Creates the file database `path` (also when the file exists but is empty) and runs `script`
// in it: statements in the engine's own SQL (SQLite), separated by ";", run as they stand,
// without the translation Connection::Execute applies. The database is closed again before
// CreateFileDatabase returns or throws; a file it created and could not complete stays, for the
// caller to remove through its FileSystem.
void CreateFileDatabase(const std::string& path, const std::string& script);

// A consistent copy of a file database: one committed state, while other connections go on
// reading and writing it.
class FileDatabaseCopy {
 public:
  // Opens `source` for reading. Throws when it cannot be opened.
  explicit FileDatabaseCopy(const std::string& source);
  ~FileDatabaseCopy();
  FileDatabaseCopy(const FileDatabaseCopy&) = delete;
  FileDatabaseCopy& operator=(const FileDatabaseCopy&) = delete;

  // Writes the copy into `target`, an empty file the caller has claimed, and verifies it (the
  // engine's quick check must answer "ok"). Throws when the copy cannot be written or does not
  // verify; what was written stays, for the caller to remove.
  void WriteTo(const std::string& target);

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace db
