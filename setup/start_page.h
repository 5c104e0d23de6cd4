#pragma once
// CLumoDlg, the start page window as a model without toolkit types: its initialisation with the
// checks that can refuse to go on, the set-up of the page when a document has loaded, the
// language switch, the click bindings and the actions behind them. The window itself and the
// browser are reached through LumoWindow and platform::BrowserView, so that the same model runs
// in the Qt window, in the console view and in tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser_view.h"
#include "platform/dialogs.h"
#include "platform/system_power.h"
#include "platform/system_probe.h"
#include "setup/language_file.h"
#include "setup/windows_version.h"

namespace setup {

constexpr int kResultOk = 1;      // IDOK
constexpr int kResultCancel = 2;  // IDCANCEL

// Virtual keys the page must not see: F5 would reload it, Backspace go back.
constexpr int kKeyF5 = 116;
constexpr int kKeyBackspace = 8;

// The address under which the built-in placeholder page is reported; it names no file.
inline constexpr const char* kPlaceholderAddress = "res://setup/104";

// The window that hosts the browser.
class LumoWindow {
 public:
  virtual ~LumoWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // Big and small icon := the main icon.
  virtual void SetIcons() = 0;
  // Height of the primary screen in pixels.
  virtual int PrimaryScreenHeight() = 0;
  // Left edge unchanged; top, width and height in pixels; the window stays shown.
  virtual void MoveWindow(int top, int width, int height) = 0;
  // Closes the window with the result; nothing of the page runs after it.
  virtual void EndDialog(int result) = 0;
};

struct LumoServices {
  platform::Dialogs& dialogs;
  platform::BrowserView& browser;
  LumoWindow& window;
  platform::SystemProbe& probe;
  platform::SystemPower& power;
  // Opens a file or folder of the medium as the desktop's "open" does; never awaited, its
  // result is not examined.
  std::function<void(const std::string& path)> open;
  // Makes a folder the process's current directory.
  std::function<void(const std::string& folder)> setCurrentDirectory;
};

// The mode code of the first command-line argument: none 0, "/install" 1, "/update" 2,
// "/silent" 6, "/support" 10 (any letter case), anything else 4. Nothing reads it.
int ModeCodeFor(const std::vector<std::string>& args);

// The text of the built-in placeholder page.
const std::string& PlaceholderPage();

class CLumoDlg : public platform::BrowserEvents {
 public:
  // `launcherFolder` is the folder of the running program; a trailing '/' is added when missing.
  CLumoDlg(LumoServices services, std::string launcherFolder, int modeCode = 0);
  CLumoDlg(const CLumoDlg&) = delete;
  CLumoDlg& operator=(const CLumoDlg&) = delete;
  ~CLumoDlg() override;

  // Runs the initialisation when the window is created. False when it refused (a message was
  // shown and the window ended with the OK result).
  bool OnInitDialog();

  // Browser events.
  void DocumentComplete(const std::string& address) override;
  void ElementClicked(const std::string& elementId) override;
  bool KeyDown(int virtualKey) override;
  bool ContextMenuRequested() override;

  // Actions behind the page.
  void SwitchLanguage(int languageId);
  void LaunchItem(int targetTextId);
  void OpenHelpDocument();
  void RestartWindows();
  // Ends the window with the result (also for the console view's end of input).
  void Close(int result);

  // Why the last restart was refused ("" when it was accepted or not asked for).
  const std::string& RestartError() const { return restartError_; }
  bool Ended() const { return ended_; }
  // The start page refused to run and said why in a box (OnInitDialog's refusals and a failed
  // page set-up).
  bool Refused() const { return refused_; }
  int Result() const { return result_; }
  const std::string& Title() const { return title_; }
  const std::string& ProductName() const { return productName_; }
  const std::string& LauncherFolder() const { return launcherFolder_; }
  int LocaleLanguageId() const { return localeLanguageId_; }
  int ModeCode() const { return modeCode_; }
  const CWindowsVersion& WindowsVersion() const { return version_; }
  const CheckTable& Checks() const { return checks_; }
  bool Is64Bit() const { return is64Bit_; }
  bool Sized() const { return sized_; }
  // The current language code, "" before the language file is loaded.
  std::string LanguageCode() const;
  // Language text N in the current language.
  std::string Text(int id) const;

 private:
  bool Refuse(const std::string& text, int icon, const std::string& caption);
  void SetUpPage();
  void SizeWindow();
  bool FileExists(const std::string& path) const;

  LumoServices services_;
  CWindowsVersion version_;
  CheckTable checks_;
  bool is64Bit_ = false;
  std::string title_;
  std::string productName_;
  std::string launcherFolder_;
  std::unique_ptr<CLanguageFile> languageFile_;
  int localeLanguageId_ = 1033;
  int modeCode_ = 0;
  bool sized_ = false;
  long lastResult_ = platform::kBrowserOk;
  // Labels found by the last set-up, with the text id of their caption, in caption order.
  std::vector<std::pair<std::string, int>> labels_;
  bool ended_ = false;
  bool refused_ = false;
  int result_ = 0;
  std::string restartError_;
};

}  // namespace setup
