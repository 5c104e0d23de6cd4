/*
 * Turns result codes into German message text, and writes a whole buffer through any FileSystem in
 * one call: open, one Append, then Close.
 */
#include "platform/file_system.h"

namespace platform {

std::string FileErrorText(long code) {
  switch (code) {
    case ERROR_SUCCESS: return "Der Vorgang wurde erfolgreich beendet.";
    case ERROR_FILE_NOT_FOUND: return "Die Datei wurde nicht gefunden.";
    case ERROR_PATH_NOT_FOUND: return "Der Ordner wurde nicht gefunden.";
    case ERROR_ACCESS_DENIED: return "Der Zugriff wurde verweigert.";
    case ERROR_INVALID_HANDLE: return "Die Datei ist nicht geöffnet.";
    case ERROR_WRITE_PROTECT: return "Der Datenträger ist schreibgeschützt.";
    case ERROR_WRITE_FAULT: return "Die Datei konnte nicht geschrieben werden.";
    case ERROR_READ_FAULT: return "Die Datei konnte nicht gelesen werden.";
    case ERROR_FILE_EXISTS: return "Die Datei ist bereits vorhanden.";
    case ERROR_DIR_NOT_EMPTY: return "Der Ordner ist nicht leer.";
    case ERROR_DISK_FULL: return "Der Datenträger ist voll.";
    // Codes without their own text fall back to the number, e.g. 87 gives "Systemfehler 87.".
    default: return "Systemfehler " + std::to_string(code) + ".";
  }
}

long WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view data,
                    WriteMode mode) {
  std::unique_ptr<WritableFile> file;
  long rc = fs.OpenForWriting(path, mode, file);
  if (rc != ERROR_SUCCESS) return rc;
  rc = file->Append(data);
  // Close runs even after a failed Append, so the file is never left open. An Append error wins
  // over Close's, so a full disk with a clean close still answers ERROR_DISK_FULL.
  const long closed = file->Close();
  return rc != ERROR_SUCCESS ? rc : closed;
}

}  // namespace platform
