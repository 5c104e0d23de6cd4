/*
 * Drives the console view through the model: an open and a valid progress change each give one
 * line, an out-of-range code gives none, and a close gives the closing line.
 */
#include "vbalink/console_view.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vbalink {
namespace {

TEST(ConsoleInfoWindowTest, WritesOneLinePerChange) {
  std::ostringstream out;
  ConsoleInfoWindowFactory factory(out);
  InfoWindowModel model(factory);
  // The line break in the main text comes out as a blank.
  model.Apply("Sicherung", "Zeile 1\nZeile 2", "bitte warten", -1);
  model.Apply("", "", "", 50);
  model.Apply("", "", "", 101);
  model.Apply("", "", "", -2);
  EXPECT_EQ(out.str(),
            "[Sicherung] Zeile 1 Zeile 2 | bitte warten | 0 %\n"
            "[Sicherung] Zeile 1 Zeile 2 | bitte warten | 50 %\n"
            "[Sicherung] geschlossen\n");
}

}  // namespace
}  // namespace vbalink
