/*
 * Carries out shareon. RunShareon needs three arguments and passes path, name and comment to
 * Freigabe_Ab2000::CreateShare. CreateShare first refuses what it can, then grants everyone full
 * control on the folder and everything in it, then adds the share. touched_ links
 * SetFolderPermissions and RestorePermissions: it holds each path's previous ACLs in the order
 * they were changed, so a later failure puts them back. Messages go to err_, and CreateShare
 * returns 1 on success and 0 on any failure.
 */
#include "sharetools/shareon.h"
#include "runtime/command_line.h"

#include <ostream>

namespace sharetools {

namespace {

// The reason of a refusal on a line of its own, after the message of the failing step.
void Reason(std::ostream& err, const std::string& reason) {
  // An empty reason adds no line.
  if (!reason.empty()) err << reason << "\n";
}

}  // namespace

bool Freigabe_Ab2000::SetFolderPermissions(const std::string& folderPath,
                                           const platform::FileAcls& current) {
  std::string reason;
  // The folder's own ACLs first, then what lies in it already: a default ACL only reaches what
  // is created later. Every entry is recorded before it is written, so that a later failure can
  // put all of them back.
  touched_.clear();
  // The folder's old ACLs are recorded before its write, so even a failure of that first write is
  // undone.
  touched_.emplace_back(folderPath, current);
  // With || the entries below are updated only after the folder's own write succeeded; UpdateBelow
  // applies WithEveryoneFullControl to each entry and appends to touched_.
  if (fileAcl_.Write(folderPath, platform::WithEveryoneFullControl(current), &reason) !=
          platform::acl_result::kSuccess ||
      fileAcl_.UpdateBelow(folderPath, platform::WithEveryoneFullControl, &reason, &touched_) !=
          platform::acl_result::kSuccess) {
    err_ << "SetNamedSecurityInfo Fehler \n";
    Reason(err_, reason);
    RestorePermissions();
    return false;
  }
  return true;
}

void Freigabe_Ab2000::RestorePermissions() {
  int failed = 0;
  // Reverse order restores the contents before the folder, the opposite of the order they were
  // changed in.
  for (auto it = touched_.rbegin(); it != touched_.rend(); ++it) {
    std::string reason;
    if (fileAcl_.Write(it->first, it->second, &reason) != platform::acl_result::kSuccess) {
      ++failed;
      err_ << "Die vorherigen Zugriffsrechte konnten nicht wiederhergestellt werden: " << reason
           << "\n";
    }
  }
  // A failed write is counted but does not stop the loop, so every entry gets its attempt; success
  // is reported only when something was restored and nothing failed.
  if (failed == 0 && !touched_.empty())
    err_ << "Die vorherigen Zugriffsrechte wurden wiederhergestellt.\n";
  // Cleared so that a later restore cannot repeat these writes.
  touched_.clear();
}

std::int32_t Freigabe_Ab2000::CreateShare(const std::string& shareName,
                                          const std::string& folderPath,
                                          const std::string& comment) {
  platform::ShareInfo share;
  share.name = shareName;
  share.path = folderPath;
  share.comment = comment;
  share.acl = std::string(platform::kEveryoneFullControl);
  share.guestOk = false;

  // Everything that can be refused is refused before any right changes.
  std::string reason;
  platform::FileAcls current;
  // Read supplies both the ACLs to keep and whether the path is a folder.
  if (fileAcl_.Read(folderPath, current, &reason) != platform::acl_result::kSuccess) {
    err_ << "GetNamedSecurityInfo Fehler! \n";
    Reason(err_, reason);
    err_ << "Fehler beim Erzeugen der Dateiberechtigungen!";
    return 0;
  }
  if (!current.isFolder) {
    err_ << "NetShareAdd Fehler \n";
    Reason(err_, "\"" + folderPath + "\" ist kein Ordner.");
    return 0;
  }
  // A non-empty reason refuses the path before any right changes.
  if (std::string system = platform::SystemFolderReason(folderPath); !system.empty()) {
    err_ << "SetNamedSecurityInfo Fehler \n";
    Reason(err_, system);
    err_ << "Fehler beim Erzeugen der Dateiberechtigungen!";
    return 0;
  }
  // The share is tested before any ACL is written, so an invalid or taken name leaves nothing
  // changed.
  if (shares_.CheckAdd(share, &reason) != platform::share_result::kSuccess) {
    err_ << "NetShareAdd Fehler \n";
    Reason(err_, reason);
    return 0;
  }

  // SetFolderPermissions has already restored the rights and reported why.
  if (!SetFolderPermissions(folderPath, current)) {
    err_ << "Fehler beim Erzeugen der Dateiberechtigungen!";
    return 0;
  }
  // Cleared so that an earlier message cannot appear with an Add failure.
  reason.clear();
  if (shares_.Add(share, &reason) != platform::share_result::kSuccess) {
    err_ << "NetShareAdd Fehler \n";
    Reason(err_, reason);
    RestorePermissions();
    return 0;
  }
  // After success the record is dropped, so the new rights are never rolled back.
  touched_.clear();
  return 1;
}

std::string ShareonUsageLine() {
  std::string line = "Aufruf: shareon.exe";
  // Gives `Aufruf: shareon.exe <"pfad"> <"name"> <"kommentar">` followed by two blanks.
  for (const char* word : {"pfad", "name", "kommentar"}) line += std::string(" <\"") + word + "\">";
  return line + "  ";
}

std::string ShareonHelpText() {
  return "Aufruf: Shareon Pfad Name Kommentar\n"
         "       Shareon --help\n"
         "\n"
         "Gibt den Ordner Pfad unter dem Freigabenamen Name mit dem Kommentar im Netzwerk frei\n"
         "(Samba-Benutzerfreigabe, nur für angemeldete Konten, nicht für Gäste). Vorher erhält\n"
         "jeder Vollzugriff auf den Ordner, vererbt an alle Unterordner und Dateien (POSIX-ACLs,\n"
         "auch die Standard-ACL). Weitere Argumente werden ignoriert; Meldungen erscheinen auf\n"
         "der Standardfehlerausgabe.\n"
         "\n"
         "Rückgabewerte:\n"
         "  0  Berechtigungen gesetzt und Freigabe eingerichtet\n"
         "  1  Argumente fehlen, oder ein Schritt ist fehlgeschlagen. Was abgelehnt wird (keine\n"
         "     Ordner, /, Systemordner wie /etc, /usr, /var, ein ungültiger oder vergebener\n"
         "     Freigabename), wird vor jeder Änderung abgelehnt; scheitert die Freigabe erst\n"
         "     danach, erhalten der Ordner und alles darin die vorherigen Rechte zurück.\n"
         "\n"
         "Umgebung: KALIVO_SMB_CONF nennt eine eigene smb.conf (sonst die von Samba).\n";
}

int RunShareon(const std::vector<std::string>& args, ShareonEnv& env) {
  if (args.size() == 1 && runtime::IsHelpWord(args[0])) {
    env.out << ShareonHelpText();
    return kShareonOk;
  }
  // More than three arguments are allowed; the extras are ignored.
  if (args.size() < 3) {
    env.err << "Fehlende Argumente." << std::endl;
    env.err << ShareonUsageLine() << std::flush;
    return kShareonFailed;
  }
  Freigabe_Ab2000 freigabe(env.fileAcl, env.shares, env.err);
  Freigabe_Windows& share = freigabe;
  // args[1] is the share name and args[0] the path, the reverse of their order on the command
  // line.
  if (share.CreateShare(args[1], args[0], args[2]) == 0) {
    env.err << "Fehler beim Erzeugen der Freigabe!" << std::flush;
    return kShareonFailed;
  }
  return kShareonOk;
}

}  // namespace sharetools
