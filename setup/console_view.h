#pragma once
// The start page without a display: the window is the terminal. At the start and whenever the
// page changed it lists the title and what the page offers, numbered: the launch buttons with
// their captions, the language switches, help, restart, OK and Cancel, each only when the page
// has its element.
// A line with a number or an element id clicks it; end of input is Cancel. The restart asks
// "Rechner jetzt neu starten? (j/n)" first (no unless answered yes) and says why when it was
// refused. Message boxes are the console dialogs on the same streams.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/libxml/html_browser_view.h"
#include "setup/start_page.h"

namespace setup {

class ConsoleView : public LumoWindow {
 public:
  // The streams and the view must outlive this object.
  ConsoleView(platform::HtmlBrowserView& view, std::istream& in, std::ostream& out)
      : view_(view), in_(in), out_(out) {}

  // Initialises the page and serves it until the window ends; returns the window's result.
  int Run(CLumoDlg& dlg);

  // LumoWindow: a terminal has no icon, no position and no size.
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetIcons() override {}
  int PrimaryScreenHeight() override { return 0; }
  void MoveWindow(int, int, int) override {}
  void EndDialog(int result) override {
    ended_ = true;
    result_ = result;
  }

 private:
  struct Entry {
    std::string id;
    std::string caption;
  };
  std::vector<Entry> Entries();
  void Show(const std::vector<Entry>& entries);
  // Asks whether to restart now; true only for a yes.
  bool ConfirmRestart();

  platform::HtmlBrowserView& view_;
  std::istream& in_;
  std::ostream& out_;
  std::string title_;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace setup
