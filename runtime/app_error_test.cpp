/*
 * Checks that the one-argument AppError constructor picks the German table text for five of the
 * classic numbers.
 */
#include "runtime/app_error.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(AppErrorTexts, ClassicNumbersAreGerman) {
  EXPECT_EQ(AppError(5).description, "Ungültiger Prozeduraufruf oder ungültiges Argument");
  EXPECT_EQ(AppError(6).description, "Überlauf");
  EXPECT_EQ(AppError(9).description, "Index außerhalb des gültigen Bereichs");
  EXPECT_EQ(AppError(13).description, "Typen unverträglich");
  EXPECT_EQ(AppError(94).description, "Unzulässige Verwendung von Null");
}

}  // namespace
}  // namespace runtime
