/*
 * Drives the start page: it loads bin/language.xml and requires layout.html, the German locale
 * 1031 and a passing "OS" system check. It then shows a placeholder page and sends the browser to
 * layout.html. The browser reports back through DocumentComplete, which fills the captions and
 * sizes the window once, and through ElementClicked, which finds the id in kBindings to launch a
 * target, switch language, open the manual, restart or close. Close is the only end path, and once
 * ended_ is set every later event does nothing.
 */
#include "setup/start_page.h"

#include <cctype>
#include <charconv>

#include "platform/file_system.h"

namespace setup {

namespace {

// The launch items: button, label, caption text id; the target is caption id + 1, the close
// flag caption id + 2.
struct LaunchButton {
  const char* button;
  const char* label;
  int captionId;
};
// For example, ButtonB's label Btn_B_Label shows text 1020, its target is text 1021, and text 1022
// is the close flag. The target ids in kBindings must keep this offset of one.
constexpr LaunchButton kCaptions[] = {
    {"ButtonStart", "Btn_Start_Label", 1000}, {"ButtonB", "Btn_B_Label", 1020},
    {"ButtonC", "Btn_C_Label", 1040},         {"ButtonD", "Btn_D_Label", 1060},
    {"ButtonOK", "Btn_OK_Label", 1080},
};

enum class Action { Launch, Ok, Cancel, Language, Help, Restart };
struct Binding {
  const char* id;
  Action action;
  int argument;  // target text id or language identifier
};
// A button and its label are bound to the same action, so clicking either has the same effect.
// Every id listed here also becomes clickable in the browser.
constexpr Binding kBindings[] = {
    {"ButtonStart", Action::Launch, 1001}, {"Btn_Start_Label", Action::Launch, 1001},
    {"ButtonB", Action::Launch, 1021},     {"Btn_B_Label", Action::Launch, 1021},
    {"ButtonC", Action::Launch, 1041},     {"Btn_C_Label", Action::Launch, 1041},
    {"ButtonD", Action::Launch, 1061},     {"Btn_D_Label", Action::Launch, 1061},
    {"ButtonOK", Action::Ok, 0},           {"ButtonCancel", Action::Cancel, 0},
    {"En", Action::Language, 1033},        {"De", Action::Language, 1031},
    {"Fr", Action::Language, 1036},        {"It", Action::Language, 1040},
    {"Se", Action::Language, 1053},        {"No", Action::Language, 1044},
    {"Da", Action::Language, 1030},        {"ButtonHelp", Action::Help, 0},
    {"ButtonRestart", Action::Restart, 0},
};

// The message uses "\r\n" breaks, like the other dialog texts built from the language file.
constexpr const char* kNotGerman =
    "Es liegt kein deutsches Betriebssystem vor.\r\nBitte kontaktieren Sie Ihren Servicepartner.";

// The leading integer of a style value ("640px" -> 640); nullopt when it starts with none.
std::optional<int> LeadingInteger(const std::string& text) {
  int value = 0;
  // from_chars takes an optional minus sign and digits and skips no whitespace. So "640px" gives
  // 640, while "px", "" or " 640" start with no digit and give nullopt, as does a number too big
  // for int.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr == text.data()) return std::nullopt;
  return value;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Only the first argument counts, compared without regard to case, so "/INSTALL" gives 1. With no
// arguments the result is 0, and any other word gives 4.
int ModeCodeFor(const std::vector<std::string>& args) {
  if (args.empty()) return 0;
  const std::string first = Lower(args[0]);
  if (first == "/install") return 1;
  if (first == "/update") return 2;
  if (first == "/silent") return 6;
  if (first == "/support") return 10;
  return 4;
}

// The page is built once and shown first, before layout.html. Its buttons other than ButtonOK have
// ids that are not in kBindings, so clicking them does nothing.
const std::string& PlaceholderPage() {
  static const std::string page = R"(<html>
<head>
<title>Setup Start</title>
<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">
<link rel="stylesheet" type="text/css" href="file:style.css">
</head>
<body id="CLumoDlg" style="background-color: #FFFFFF">
<table id="layout" class="lay_image" cellpadding="0" cellspacing="0"><tr><td>&nbsp;</td></tr></table>
<table id="footer"><tr>
<td style="padding-left: 70px"><button type="button" id="ButtonNewInstall"></button></td>
<td id="Btn_LabelA" class="btnLabel">Neue Installation</td>
<td><button type="button" id="ButtonUpdateInstall"></button></td>
<td id="Btn_LabelB" class="btnLabel">Update einer Installation</td>
<td><button type="button" id="ButtonOK"></button></td>
<td id="Btn_LabelC" class="btnLabel">Beenden</td>
</tr></table>
</body>
</html>
)";
  return page;
}

CLumoDlg::CLumoDlg(LumoServices services, std::string launcherFolder, int modeCode)
    : services_(std::move(services)),
      launcherFolder_(std::move(launcherFolder)),
      modeCode_(modeCode) {
  // Every path below is made by plain concatenation, such as launcherFolder_ + "layout.html", so
  // the folder must end in a slash. An empty folder therefore becomes "/".
  if (launcherFolder_.empty() || launcherFolder_.back() != '/') launcherFolder_ += '/';
  // The version is read once here and later given to RunSystemChecks.
  version_.Fill(services_.probe);
}

// Detaching keeps the browser from calling into this object after it is gone.
CLumoDlg::~CLumoDlg() { services_.browser.SetEvents(nullptr); }

std::string CLumoDlg::LanguageCode() const {
  return languageFile_ ? languageFile_->LanguageCode() : std::string();
}

std::string CLumoDlg::Text(int id) const {
  // Before a language file is loaded, every text is its key; text 1 reads "Str_1".
  return languageFile_ ? languageFile_->GetString(id) : "Str_" + std::to_string(id);
}

bool CLumoDlg::FileExists(const std::string& path) const {
  return platform::FileSystem::Default().IsFile(path);
}

// Shows the message, marks the start as refused and closes with kResultOk rather than Cancel. It
// returns false so that OnInitDialog can return its value directly.
bool CLumoDlg::Refuse(const std::string& text, int icon, const std::string& caption) {
  services_.dialogs.MsgBox(text, platform::mbOKOnly | icon, caption);
  refused_ = true;
  Close(kResultOk);
  return false;
}

bool CLumoDlg::OnInitDialog() {
  localeLanguageId_ = setup::LocaleLanguageId(services_.probe);

  // The language file comes first because every later message is taken from it. Its own failure
  // message is therefore the built-in one for the locale.
  languageFile_ = std::make_unique<CLanguageFile>();
  if (!languageFile_->Load(launcherFolder_ + "bin/language.xml"))
    return Refuse(LanguageFileMessage(localeLanguageId_), platform::mbCritical, "");
  languageFile_->SetLanguage(localeLanguageId_);

  productName_ = Text(1);
  title_ = productName_ + " Setup";

  if (!FileExists(launcherFolder_ + "layout.html"))
    return Refuse(Text(1200), platform::mbCritical, title_);
  // Only the exact id 1031 passes, so 3079 is refused even though its texts read German.
  if (localeLanguageId_ != 1031) return Refuse(kNotGerman, platform::mbCritical, title_);

  SystemCheckResults checks = RunSystemChecks(services_.probe, version_);
  checks_ = std::move(checks.table);
  is64Bit_ = checks.is64Bit;
  // operator[] inserts 0 for a missing key, so a table without "OS" is refused too.
  if (checks_["OS"] == 0)
    return Refuse(Text(1300) + "\r\n\r\n" + Text(1310), platform::mbInformation, title_);

  std::set<std::string> clickable;
  for (const Binding& b : kBindings) clickable.insert(b.id);
  services_.browser.SetEvents(this);
  services_.browser.SetClickableIds(clickable);
  services_.browser.SetScrollBarsVisible(false);
  services_.browser.ShowHtml(PlaceholderPage(), kPlaceholderAddress, launcherFolder_);
  // ShowHtml can deliver events that end the dialog before it returns; in that case nothing more
  // is set up.
  if (ended_) return false;
  services_.window.SetIcons();
  services_.browser.NavigateToFile(launcherFolder_ + "layout.html");
  return !ended_;
}

void CLumoDlg::DocumentComplete(const std::string& address) {
  if (ended_) return;
  // The host follows every document's title; the set-up then puts the launcher's own.
  services_.window.SetTitle(services_.browser.DocumentTitle());
  // Set-up runs only for an address that is an existing file, and it then replaces the document's
  // title with the launcher's own title.
  if (!FileExists(address)) return;
  SetUpPage();
}

void CLumoDlg::SetUpPage() {
  services_.window.SetTitle(title_);
  // The list is rebuilt on every set-up, so loading the page again does not duplicate labels.
  labels_.clear();

  bool failed = false;
  lastResult_ = services_.browser.FindElement("layout");
  if (lastResult_ != platform::kBrowserOk) {
    failed = true;
  } else {
    lastResult_ = services_.browser.SetElementClass("layout", "lay_image_" + LanguageCode());
    failed = lastResult_ != platform::kBrowserOk;
  }
  if (!failed) {
    for (const LaunchButton& item : kCaptions) {
      long found = services_.browser.FindElement(item.button);
      // E_FAIL marks the page as broken but the loop goes on. Any other failure only skips that
      // button, so a layout may leave buttons out; a button without its label is skipped the same
      // way.
      if (found == platform::E_FAIL) {
        lastResult_ = found;
        failed = true;
        continue;
      }
      if (found != platform::kBrowserOk) continue;
      if (services_.browser.FindElement(item.label) != platform::kBrowserOk) continue;
      services_.browser.SetElementText(item.label, Text(item.captionId));
      // Only labels recorded here are rewritten by SwitchLanguage.
      labels_.emplace_back(item.label, item.captionId);
    }
  }
  if (failed) {
    // A broken page shows text 9999 and ends the same way as a refusal at start.
    services_.dialogs.MsgBox(Text(9999), platform::mbOKOnly | platform::mbInformation, title_);
    refused_ = true;
    Close(kResultOk);
    return;
  }
  SizeWindow();
}

void CLumoDlg::SizeWindow() {
  // The window is sized only once. An unparsable width or height still sets sized_, so no later
  // document retries.
  if (sized_) return;
  // The current folder is set first, so that the relative "style.css" is found in the launcher
  // folder.
  services_.setCurrentDirectory(launcherFolder_);
  std::optional<std::string> width, height;
  if (services_.browser.FirstStyleRuleSize("style.css", width, height) != platform::kBrowserOk)
    return;  // silent: the next completed document tries again
  std::optional<int> w = width ? LeadingInteger(*width) : std::nullopt;
  std::optional<int> h = height ? LeadingInteger(*height) : std::nullopt;
  if (w && h) {
    // The window sits one fifth of the leftover height from the top: a 1080 px screen and 480 px
    // height give (1080 - 480) / 5 = 120. A screen height of 0 gives -96.
    int top = (services_.window.PrimaryScreenHeight() - *h) / 5;
    services_.window.MoveWindow(top, *w, *h);
  }
  sized_ = true;
}

void CLumoDlg::SwitchLanguage(int languageId) {
  if (!languageFile_) return;
  // Only the captions change; the layout class keeps the language it had at set-up.
  languageFile_->SetLanguage(languageId);
  for (const auto& [label, captionId] : labels_)
    services_.browser.SetElementText(label, Text(captionId));
}

void CLumoDlg::ElementClicked(const std::string& elementId) {
  if (ended_) return;
  // An unknown id matches no binding and is ignored.
  for (const Binding& b : kBindings) {
    if (elementId != b.id) continue;
    switch (b.action) {
      case Action::Launch: LaunchItem(b.argument); break;
      case Action::Ok: Close(kResultOk); break;
      case Action::Cancel: Close(kResultCancel); break;
      case Action::Language: SwitchLanguage(b.argument); break;
      case Action::Help: OpenHelpDocument(); break;
      case Action::Restart: RestartWindows(); break;
    }
    return;
  }
}

bool CLumoDlg::KeyDown(int virtualKey) {
  // Only F5 and Backspace return true; the Qt test sends these as 116 and 8.
  return virtualKey == kKeyF5 || virtualKey == kKeyBackspace;
}

bool CLumoDlg::ContextMenuRequested() { return true; }

void CLumoDlg::LaunchItem(int targetTextId) {
  // A missing target text becomes its key, so that "Str_" path is opened as well.
  std::string target = Text(targetTextId);
  // Targets written for the Windows medium separate folders with backslashes.
  for (char& c : target)
    if (c == '\\') c = '/';
  // For example, in Swedish text 1041 might read "Liesmich\LasMig.txt", and this opens
  // launcherFolder_ + "Liesmich/LasMig.txt".
  services_.open(launcherFolder_ + target);
  // The launcher closes only when the next text is exactly "1".
  if (Text(targetTextId + 1) == "1") Close(kResultOk);
}

void CLumoDlg::OpenHelpDocument() { services_.open(launcherFolder_ + "Support/Doku/Setup.pdf"); }

void CLumoDlg::RestartWindows() {
  // A refused restart only closes the launcher; the reason is kept for a view that can show it.
  restartError_.clear();
  // restartError_ keeps the reason only when Reboot returns something other than 0; the launcher
  // closes in either case.
  if (services_.power.Reboot(&restartError_) == 0) restartError_.clear();
  Close(kResultOk);
}

void CLumoDlg::Close(int result) {
  // The first call wins, so the window's EndDialog is called only once.
  if (ended_) return;
  ended_ = true;
  result_ = result;
  services_.window.EndDialog(result);
}

}  // namespace setup
