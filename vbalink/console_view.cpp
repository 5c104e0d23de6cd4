/*
 * Renders the information window as text: each Render writes one line of caption, main text, sub
 * text and progress, after OneLine turns every CR and LF into a blank, and Close writes the
 * remembered caption followed by "geschlossen".
 */
#include "vbalink/console_view.h"

#include <string>

namespace vbalink {
namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

class ConsoleInfoWindow : public InfoWindowView {
 public:
  explicit ConsoleInfoWindow(std::ostream& out) : out_(out) {}
  void Render(const InfoWindowState& state) override {
    // The caption is remembered because Close receives no state to take it from.
    caption_ = OneLine(state.caption);
    out_ << '[' << caption_ << "] " << OneLine(state.mainText) << " | " << OneLine(state.subText)
         << " | " << state.progress << " %" << std::endl;
  }
  void Close() override { out_ << '[' << caption_ << "] geschlossen" << std::endl; }

 private:
  std::ostream& out_;
  std::string caption_;
};

}  // namespace

std::unique_ptr<InfoWindowView> ConsoleInfoWindowFactory::Create() {
  return std::make_unique<ConsoleInfoWindow>(out_);
}

}  // namespace vbalink
