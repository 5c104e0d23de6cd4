/*
 * Implements the status call's state machine over one current view, with forgotten views kept
 * alive, and the dialog-unit arithmetic that sizes the window.
 */
#include "vbalink/info_window.h"

#include <cmath>
#include <string_view>

namespace vbalink {

int InfoWindowModel::Apply(const char* caption, const char* mainText, const char* subText,
                           int code) {
  if (code == kStatusOpen) {
    std::unique_ptr<InfoWindowView> created = factory_.Create();
    if (!created) return kStatusNoWindow;
    // The old view is moved into forgotten_ rather than destroyed, so it stays on screen; the new
    // one starts from the template's placeholder texts.
    if (window_) forgotten_.push_back(std::move(window_));
    window_ = std::move(created);
    state_ = InfoWindowState{};
    SetTexts(caption, mainText, subText);
    window_->Render(state_);
    return kStatusDone;
  }
  if (code == kStatusClose) {
    if (!window_) return kStatusNothingToClose;
    window_->Close();
    window_.reset();
    return kStatusDone;
  }
  if (!window_) return kStatusNoWindow;
  // The range check comes before SetTexts, so a rejected code changes neither the texts nor the
  // progress.
  if (code != kStatusTextsOnly && (code < 0 || code > 100)) return kStatusCodeOutOfRange;
  SetTexts(caption, mainText, subText);
  if (code != kStatusTextsOnly) state_.progress = code;
  window_->Render(state_);
  return kStatusDone;
}

void InfoWindowModel::SetTexts(const char* caption, const char* mainText, const char* subText) {
  auto given = [](const char* text) { return text != nullptr && *text != '\0'; };
  if (given(caption)) state_.caption = caption;
  if (given(mainText)) {
    std::string_view text(mainText);
    // A main text of blanks only is stored as empty; any other text is taken as given.
    state_.mainText = text.find_first_not_of(' ') == std::string_view::npos ? "" : mainText;
  }
  if (given(subText)) state_.subText = subText;
}

BaseUnits BaseUnitsFromFont(int lettersAdvance, int fontHeight) {
  // The average letter width over the 52 letters, rounded: an advance of 312 gives 312/26 = 12,
  // then (12+1)/2 = 6.
  return {(lettersAdvance / 26 + 1) / 2, fontHeight};
}

DialogRect ToPixels(const DialogRect& units, const BaseUnits& base) {
  // Rounded to the nearest pixel, as the classic dialog manager's MulDiv does.
  auto x = [&](int v) { return (v * base.width + 2) / 4; };
  // With a base height of 13, 19 vertical units give (19*13+4)/8 = 251/8 = 31 pixels.
  auto y = [&](int v) { return (v * base.height + 4) / 8; };
  return {x(units.x), y(units.y), x(units.width), y(units.height)};
}

int FontPixelHeight(int points, double dpiX) {
  // For example, 18 points at 96 dpi give 18*96/72 = 24 pixels.
  return static_cast<int>(std::lround(points * dpiX / 72.0));
}

}  // namespace vbalink
