/*
 * Checks InfoWindowModel against a recording view and factory, then checks the dialog-unit layout
 * helpers. The factory and every view it creates share one Recorder. Each Render or Close call
 * appends one line to the Recorder, so a test can compare exactly what each window was told and in
 * what order. The first test runs a table of Apply calls in order on one model, so each row
 * depends on the state the rows before it left. Each row expects one result code and at most one
 * recorded line.
 */
#include "vbalink/info_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vbalink {
namespace {

// Records what each window was asked to show.
struct Recorder {
  std::vector<std::string> events;
  // When failCreate is set, the factory returns nullptr, as a back end without a usable window
  // would. created counts the views made and gives each its 1-based id.
  bool failCreate = false;
  int created = 0;
};

class RecordingView : public InfoWindowView {
 public:
  RecordingView(Recorder& r, int id) : r_(r), id_(std::to_string(id)) {}
  // Each call records the whole state as "id:caption|main|sub|progress", so a wrong field in any
  // position shows up in the comparison.
  void Render(const InfoWindowState& s) override {
    r_.events.push_back(id_ + ":" + s.caption + "|" + s.mainText + "|" + s.subText + "|" +
                        std::to_string(s.progress));
  }
  // "zu" marks a close. The second test relies on it to prove that the first window was never
  // closed.
  void Close() override { r_.events.push_back(id_ + ":zu"); }

 private:
  Recorder& r_;
  std::string id_;
};

class RecordingFactory : public InfoWindowFactory {
 public:
  explicit RecordingFactory(Recorder& r) : r_(r) {}
  std::unique_ptr<InfoWindowView> Create() override {
    if (r_.failCreate) return nullptr;
    // The counter is incremented before use, so the first window is "1" and the second is "2".
    return std::make_unique<RecordingView>(r_, ++r_.created);
  }

 private:
  Recorder& r_;
};

TEST(InfoWindowModelTest, CodesFollowTheWindowsLife) {
  Recorder rec;
  RecordingFactory factory(rec);
  InfoWindowModel model(factory);
  // A default state supplies the placeholder texts that an open keeps when its main and sub
  // arguments are empty or null.
  const InfoWindowState placeholders;
  struct Step {
    const char* caption;
    const char* main;
    const char* sub;
    int code;
    int result;
    const char* event;  // what the window was told, nullptr for nothing
  };
  const std::string p = placeholders.mainText;
  // For example, the -3 row with main "   " and sub "Unter" keeps the caption "Titel" and progress
  // 50 from earlier rows, so it yields "1:Titel||Unter|50".
  const Step steps[] = {
      {"T", "M", "S", 50, kStatusNoWindow, nullptr},  // before any window
      {"T", "M", "S", -3, kStatusNoWindow, nullptr},
      {"T", "M", "S", 101, kStatusNoWindow, nullptr},
      {"", "", "", -2, kStatusNothingToClose, nullptr},
      {"Titel", "", nullptr, -1, kStatusDone, nullptr},  // checked below: placeholders kept
      {"", "Haupt", "", 50, kStatusDone, "1:Titel|Haupt|Hier würde ein Untertext stehen.|50"},
      {"X", "Y", "Z", 101, kStatusCodeOutOfRange, nullptr},
      {"X", "Y", "Z", -4, kStatusCodeOutOfRange, nullptr},
      {nullptr, "   ", "Unter", -3, kStatusDone, "1:Titel||Unter|50"},  // blanks clear
      {"", "", "", 0, kStatusDone, "1:Titel||Unter|0"},
      {"", "", "", 100, kStatusDone, "1:Titel||Unter|100"},
      {"", "", "", -2, kStatusDone, "1:zu"},
      {"", "", "", -2, kStatusNothingToClose, nullptr},
      {"", "", "", 10, kStatusNoWindow, nullptr},
  };
  for (const Step& s : steps) {
    const std::size_t before = rec.events.size();
    EXPECT_EQ(model.Apply(s.caption, s.main, s.sub, s.code), s.result) << s.code;
    // The open row's expected line is built at run time from the placeholders, so its table entry
    // stays nullptr and this branch checks it instead.
    if (s.code == -1) {
      ASSERT_EQ(rec.events.size(), before + 1);
      EXPECT_EQ(rec.events.back(), "1:Titel|" + p + "|" + placeholders.subText + "|0");
    } else if (s.event == nullptr) {
      EXPECT_EQ(rec.events.size(), before) << s.code;
    } else {
      ASSERT_EQ(rec.events.size(), before + 1) << s.code;
      EXPECT_EQ(rec.events.back(), s.event);
    }
  }
}

TEST(InfoWindowModelTest, ASecondOpenForgetsTheFirstWindowAndStartsFresh) {
  Recorder rec;
  RecordingFactory factory(rec);
  InfoWindowModel model(factory);
  ASSERT_EQ(model.Apply("Eins", "Erster", "", 40), kStatusNoWindow);
  ASSERT_EQ(model.Apply("Eins", "Erster", "", -1), kStatusDone);
  ASSERT_EQ(model.Apply("", "", "", 40), kStatusDone);
  ASSERT_EQ(model.Apply("Zwei", "", "", -1), kStatusDone);
  // The second open starts fresh: progress returns to 0 and the main text to its placeholder,
  // rather than keeping 40 and "Erster".
  EXPECT_EQ(model.State().progress, 0);
  EXPECT_EQ(model.State().mainText, InfoWindowState{}.mainText);
  ASSERT_EQ(model.Apply("", "", "", -2), kStatusDone);
  // Only the second window was closed; the first was never told to close.
  EXPECT_EQ(rec.events.back(), "2:zu");
  for (const std::string& e : rec.events) EXPECT_NE(e, "1:zu");

  // The close above left no window, so with creation failing an open reports kStatusNoWindow and
  // the model still holds none.
  rec.failCreate = true;
  EXPECT_EQ(model.Apply("", "", "", -1), kStatusNoWindow);
  EXPECT_FALSE(model.HasWindow());
}

TEST(InfoWindowLayoutTest, DialogUnitsFollowTheFontsBaseUnits) {
  // A font whose 52 letters advance 312 px (6 px each) and whose lines are 13 px high.
  const BaseUnits base = BaseUnitsFromFont(312, 13);
  EXPECT_EQ(base.width, 6);
  EXPECT_EQ(base.height, 13);
  const DialogRect window = ToPixels(kWindowSize, base);
  EXPECT_EQ(window.width, 600);
  EXPECT_EQ(window.height, 325);
  const DialogRect bar = ToPixels(kProgressRect, base);
  EXPECT_EQ(bar.x, 11);  // 10.5 rounds up
  EXPECT_EQ(bar.y, 128);
  EXPECT_EQ(bar.width, 579);
  EXPECT_EQ(bar.height, 23);
  // These follow points × dpi / 72: 18 × 96 / 72 = 24 and 12 × 96 / 72 = 16.
  EXPECT_EQ(FontPixelHeight(18, 96), 24);
  EXPECT_EQ(FontPixelHeight(12, 96), 16);
}

}  // namespace
}  // namespace vbalink
