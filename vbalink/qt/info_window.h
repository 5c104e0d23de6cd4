#pragma once
// The information window as a Qt widget. Modeless in the caller's process: when the caller has
// no Qt application the factory makes one (it lives until the library is unloaded) and
// ProcessEvents lets it paint between the macro's calls.

#include <memory>

#include "vbalink/info_window.h"

class QApplication;

namespace vbalink {

class QtInfoWindowFactory : public InfoWindowFactory {
 public:
  QtInfoWindowFactory();
  ~QtInfoWindowFactory() override;
  // nullptr when the process runs a Qt application without widgets.
  std::unique_ptr<InfoWindowView> Create() override;
  // Handles pending window events when the application is this library's own.
  void ProcessEvents();

 private:
  std::unique_ptr<QApplication> ownApplication_;
};

}  // namespace vbalink
