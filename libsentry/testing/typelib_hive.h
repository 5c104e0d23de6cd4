#pragma once
// The registry the tests of the registration checker look at.

#include <string>

namespace libsentry::testing {

// Type libraries {A} .. {F} registered in the machine hive (so in the merged class view too),
// {G} only for the user; each with the versions named and, for the greatest, a file under the
// platform key that registrations write.
inline std::string MachineTypelibs(const std::string& dir) {
  std::string body;
  auto version = [&](const char* guid, const char* v, const std::string& file) {
    body += std::string("[HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\") + guid + "\\" + v +
            "]\n@=\"Bibliothek\"\n\n";
    if (!file.empty()) {
      body += std::string("[HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\") + guid + "\\" + v +
              "\\0\\linux64]\n@=\"" + file + "\"\n\n";
    }
  };
  version("{A}", "1.0", dir + "/a_alt.so");
  version("{A}", "2.0", dir + "/a.so/2");
  version("{B}", "1.4", dir + "/a.so");
  version("{C}", "2.0", dir + "/fehlt.so");
  version("{D}", "1.10", dir + "/a.so");
  body += "[HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\{E}]\n\n";
  return body;
}

}  // namespace libsentry::testing
