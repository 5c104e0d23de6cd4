// Freigabe: see freigabe.h and `Freigabe --help`.

#include <iostream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/shares.h"
#include "platform/system_info.h"
#include "sharetools/freigabe.h"

#ifdef KALIVO_WITH_QT
#include "platform/qt/qt_dialogs.h"
#endif

int main(int argc, char** argv) {
  // argv[0], the program name, is left out.
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::SetApplicationTitle(sharetools::kFreigabeCaption);
#ifdef KALIVO_WITH_QT
  platform::qt::RegisterQtDialogs();
#endif
  // The version counts as known when OsCode is not 0; when Qt is built in, its dialogs are
  // registered before Dialogs::Default is fetched.
  sharetools::FreigabeEnv env{platform::Dialogs::Default(), platform::Shares::Default(), std::cout,
                              std::cerr, platform::OsCode() != 0};
  return sharetools::RunFreigabe(args, env);
}
