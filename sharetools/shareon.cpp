#include "sharetools/shareon.h"
#include "runtime/command_line.h"

#include <ostream>

namespace sharetools {

bool Freigabe_Ab2000::SetFolderPermissions(const std::string& folderPath) {
  platform::FileAcls current;
  if (fileAcl_.Read(folderPath, current) != platform::acl_result::kSuccess) {
    err_ << "GetNamedSecurityInfo Fehler! \n";
    return false;
  }
  // The folder's own ACLs first, then what lies in it already: a default ACL only reaches what
  // is created later.
  if (fileAcl_.Write(folderPath, platform::WithEveryoneFullControl(current)) !=
          platform::acl_result::kSuccess ||
      fileAcl_.UpdateBelow(folderPath, platform::WithEveryoneFullControl) !=
          platform::acl_result::kSuccess) {
    err_ << "SetNamedSecurityInfo Fehler \n";
    return false;
  }
  return true;
}

std::int32_t Freigabe_Ab2000::CreateShare(const std::string& shareName,
                                          const std::string& folderPath,
                                          const std::string& comment) {
  if (!SetFolderPermissions(folderPath)) {
    err_ << "Fehler beim Erzeugen der Dateiberechtigungen!";
    return 0;
  }
  platform::ShareInfo share;
  share.name = shareName;
  share.path = folderPath;
  share.comment = comment;
  share.acl = std::string(platform::kEveryoneFullControl);
  share.guestOk = true;
  if (shares_.Add(share) != platform::share_result::kSuccess) {
    err_ << "NetShareAdd Fehler \n";
    return 0;
  }
  return 1;
}

std::string ShareonUsageLine() {
  std::string line = "Aufruf: shareon.exe";
  for (const char* word : {"pfad", "name", "kommentar"}) line += std::string(" <\"") + word + "\">";
  return line + "  ";
}

std::string ShareonHelpText() {
  return "Aufruf: Shareon Pfad Name Kommentar\n"
         "       Shareon --help\n"
         "\n"
         "Gibt den Ordner Pfad unter dem Freigabenamen Name mit dem Kommentar im Netzwerk frei\n"
         "(Samba-Benutzerfreigabe). Vorher erhält jeder Vollzugriff auf den Ordner, vererbt an\n"
         "alle Unterordner und Dateien (POSIX-ACLs, auch die Standard-ACL). Weitere Argumente\n"
         "werden ignoriert; Meldungen erscheinen auf der Standardfehlerausgabe.\n"
         "\n"
         "Rückgabewerte:\n"
         "  0  Berechtigungen gesetzt und Freigabe eingerichtet\n"
         "  1  Argumente fehlen, oder ein Schritt ist fehlgeschlagen (die Berechtigungen des\n"
         "     Ordners bleiben dann gesetzt)\n"
         "\n"
         "Umgebung: KALIVO_SMB_CONF nennt eine eigene smb.conf (sonst die von Samba).\n";
}

int RunShareon(const std::vector<std::string>& args, ShareonEnv& env) {
  if (args.size() == 1 && runtime::IsHelpWord(args[0])) {
    env.out << ShareonHelpText();
    return kShareonOk;
  }
  if (args.size() < 3) {
    env.err << "Fehlende Argumente." << std::endl;
    env.err << ShareonUsageLine() << std::flush;
    return kShareonFailed;
  }
  Freigabe_Ab2000 freigabe(env.fileAcl, env.shares, env.err);
  Freigabe_Windows& share = freigabe;
  if (share.CreateShare(args[1], args[0], args[2]) == 0) {
    env.err << "Fehler beim Erzeugen der Freigabe!" << std::flush;
    return kShareonFailed;
  }
  return kShareonOk;
}

}  // namespace sharetools
