#include "vbalink/vbalink.h"

#include <iostream>
#include <memory>

#include "platform/dialogs.h"
#include "platform/export.h"
#include "platform/printers.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "vbalink/console_view.h"
#include "vbalink/info_window.h"
#include "vbalink/macro_helpers.h"
#ifdef KALIVO_WITH_QT
#include "vbalink/qt/info_window.h"
#endif

namespace vbalink {
namespace {

// The one information window of the process and where it is shown, chosen on first use.
struct StatusWindow {
  StatusWindow() {
#ifdef KALIVO_WITH_QT
    if (platform::ChooseDialogsKind() == platform::DialogsKind::Qt) {
      auto qt = std::make_unique<QtInfoWindowFactory>();
      qtFactory = qt.get();
      factory = std::move(qt);
    }
#endif
    if (!factory) factory = std::make_unique<ConsoleInfoWindowFactory>(std::cerr);
    model = std::make_unique<InfoWindowModel>(*factory);
  }
  std::unique_ptr<InfoWindowFactory> factory;
  std::unique_ptr<InfoWindowModel> model;
#ifdef KALIVO_WITH_QT
  QtInfoWindowFactory* qtFactory = nullptr;
#endif
};

// Never destroyed: at process exit (or unload) the toolkit has already begun to tear down its
// own process-wide objects, and destroying windows or the application then crashes inside it.
// The windows and the application are left to the end of the process, reachable from here.
alignas(StatusWindow) unsigned char statusWindowStorage[sizeof(StatusWindow)];

StatusWindow& TheStatusWindow() {
  static StatusWindow* window =
      std::construct_at(reinterpret_cast<StatusWindow*>(statusWindowStorage));
  return *window;
}

}  // namespace
}  // namespace vbalink

extern "C" {

KALIVO_EXPORT int OVGetCommandLine(char* buffer, int size) {
  if (buffer == nullptr) return 0;
  return vbalink::CopyCommandLine(platform::JoinCommandLine(platform::ProcessArguments()), buffer,
                                  size);
}

KALIVO_EXPORT int OVGetPrinter(std::uint32_t number, std::int32_t, std::int32_t, char* name,
                               char* port) {
  return vbalink::GetPrinter(platform::Printers::Default(), number, name, port);
}

KALIVO_EXPORT int OVTextStatusBar(const char* caption, const char* mainText, const char* subText,
                                  int code) {
  vbalink::StatusWindow& window = vbalink::TheStatusWindow();
  const int result = window.model->Apply(caption, mainText, subText, code);
#ifdef KALIVO_WITH_QT
  if (window.qtFactory != nullptr) window.qtFactory->ProcessEvents();
#endif
  return result;
}

}  // extern "C"
