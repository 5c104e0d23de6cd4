// The launcher's page set-up on any HTML: the launcher starts on the medium's own page, then the
// browser reports a document with the fuzzer's text at the page's address, as a changed or
// broken layout.html on a medium would. The set-up finishes or reports the broken page; clicks
// on the elements of the page act on the test doubles only. The style sheet reader gets the
// same bytes.
#include <filesystem>
#include <fstream>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "platform/fake_dialogs.h"
#include "platform/libxml/html_browser_view.h"
#include "setup/start_page.h"
#include "setup/testing/fake_system.h"

namespace {

namespace fs = std::filesystem;

class Window : public setup::LumoWindow {
 public:
  void SetTitle(const std::string&) override {}
  void SetIcons() override {}
  int PrimaryScreenHeight() override { return 768; }
  void MoveWindow(int, int, int) override {}
  void EndDialog(int) override {}
};

// A copy of the demo medium's launcher files in a folder of this process.
const std::string& MediumFolder() {
  // Never destroyed, so that the clean-up at exit can still read it.
  static const std::string& folder = *new std::string([] {
    const fs::path dir =
        fs::temp_directory_path() / ("kalivo_fuzz_medium_" + std::to_string(getpid()));
    const fs::path source = KALIVO_MEDIUM_SOURCE;
    fs::create_directories(dir / "bin");
    fs::copy_file(source / "language.xml", dir / "bin" / "language.xml",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(source / "layout.html", dir / "layout.html",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(source / "style.css", dir / "style.css", fs::copy_options::overwrite_existing);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(MediumFolder(), ec);
    });
    return dir.string() + "/";
  }());
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string html(fuzz::Bytes(data, size));
  const std::string& folder = MediumFolder();

  platform::FakeDialogs dialogs;
  platform::HtmlBrowserView view;
  Window window;
  setup::testing::FakeProbe probe;
  setup::testing::FakePower power;
  setup::LumoServices services{
      dialogs, view, window, probe, power, [](const std::string&) {}, [](const std::string&) {}};
  setup::CLumoDlg dlg(std::move(services), folder);
  if (!dlg.OnInitDialog()) std::abort();  // the medium's own page must come up

  view.ShowHtml(html, folder + "layout.html", folder);
  int clicks = 0;
  for (const std::string& id : view.ElementIds()) {
    if (dlg.Ended() || ++clicks > 8) break;
    view.Click(id);
  }

  std::optional<std::string> width, height;
  platform::ParseFirstStyleRule(html, width, height);
  return 0;
}
