#pragma once
// The information window of the macros ("INFOANDWAIT_DLG"): a caption, a main text, a progress
// bar and a sub text, driven by one call with a code. The model below holds what the window
// shows and the rules of the codes; a view only renders it (qt/info_window.h with a display,
// console_view.h without). No toolkit types here.

#include <memory>
#include <string>
#include <vector>

namespace vbalink {

// Results of the status call.
enum StatusResult : int {
  kStatusDone = 0,
  kStatusCodeOutOfRange = 1,
  kStatusNothingToClose = 2,
  kStatusNoWindow = 3,
};

// Codes besides the progress positions 0 to 100.
inline constexpr int kStatusOpen = -1;
inline constexpr int kStatusClose = -2;
inline constexpr int kStatusTextsOnly = -3;

// What one window shows. A new window starts with the placeholder texts of its template.
struct InfoWindowState {
  std::string caption = "Hier würde der Titeltext stehen";
  std::string mainText =
      "Hier würde der Haupttext stehen, den ich vertikal und horizontal sehen möchte";
  std::string subText = "Hier würde ein Untertext stehen.";
  int progress = 0;  // 0..100
};

// One window on screen. Render shows the state, brings the window to the front (without keeping
// it there) and repaints the texts at once; Close destroys the window. A view that is dropped
// without Close stays on screen until the process ends.
class InfoWindowView {
 public:
  virtual ~InfoWindowView() = default;
  virtual void Render(const InfoWindowState& state) = 0;
  virtual void Close() = 0;
};

class InfoWindowFactory {
 public:
  virtual ~InfoWindowFactory() = default;
  // A new, not yet shown window; nullptr when it cannot be created.
  virtual std::unique_ptr<InfoWindowView> Create() = 0;
};

// The state machine of the status call:
//   -1       open a new window (a window already open is forgotten and stays on screen), 3 when
//            it cannot be created;
//   -2       close the window, 2 when there is none;
//   -3       set the texts; 0..100 set the texts and the progress position;
//   other    1 (nothing changes).
// Every code but -1 answers 3 when there is no window. Texts: a non-empty caption, main or sub
// text replaces the shown one, an empty one leaves it; a main text of blanks only clears it.
// Null texts count as empty.
class InfoWindowModel {
 public:
  explicit InfoWindowModel(InfoWindowFactory& factory) : factory_(factory) {}
  int Apply(const char* caption, const char* mainText, const char* subText, int code);
  bool HasWindow() const { return window_ != nullptr; }
  const InfoWindowState& State() const { return state_; }

 private:
  void SetTexts(const char* caption, const char* mainText, const char* subText);

  InfoWindowFactory& factory_;
  std::unique_ptr<InfoWindowView> window_;
  // Windows forgotten by a second open; kept so that they stay on screen.
  std::vector<std::unique_ptr<InfoWindowView>> forgotten_;
  InfoWindowState state_;
};

// Layout of the window in dialog units, converted with the dialog font's base units: the
// average width of the letters A-Z and a-z (rounded as the classic dialog manager does) and the
// font's line height, both in pixels.
struct DialogRect {
  int x, y, width, height;
};
inline constexpr DialogRect kWindowSize{0, 0, 400, 200};
inline constexpr DialogRect kMainTextRect{7, 19, 386, 51};
inline constexpr DialogRect kProgressRect{7, 79, 386, 14};
inline constexpr DialogRect kSubTextRect{7, 125, 386, 19};
struct BaseUnits {
  int width;   // pixels per 4 horizontal dialog units
  int height;  // pixels per 8 vertical dialog units
};
// From the summed advance of the 52 letters and the font height.
BaseUnits BaseUnitsFromFont(int lettersAdvance, int fontHeight);
DialogRect ToPixels(const DialogRect& units, const BaseUnits& base);
// Point size to pixel height with the screen's horizontal resolution (points * dpi / 72).
int FontPixelHeight(int points, double dpiX);

// The fonts of the two text elements.
struct InfoFont {
  int points;
  int weight;
  bool underline;
};
inline constexpr InfoFont kMainTextFont{18, 188, true};
inline constexpr InfoFont kSubTextFont{12, 144, false};
inline constexpr int kDialogFontPoints = 8;

}  // namespace vbalink
